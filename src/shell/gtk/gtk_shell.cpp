/*
 * Builds and runs the GTK shell. The builder collects handlers; build claims the single-instance
 * service before touching the display, so a later start hands its command line over and returns no
 * shell, then initialises GTK, adds the second-start and signal sources and opens the main window.
 * Every public call that touches GTK goes to the main thread through the gtk helpers, while
 * main_window is also guarded by windows_mutex for readers on other threads. Endings all pass
 * through Impl::finish: it sets ending, destroys the window, drops the instance watch and quits
 * the loop, after which run calls the at-exit handler and _Exit with exit_code.
 */
#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "common/wipe.h"
#include "shell/gtk/gtk_shell_impl.h"
#include "shell/gtk/main_thread.h"
#include "shell/second_start.h"

namespace valmorin {

namespace {

// Never waits: a later start that connects and stays silent is only kept
// aside, and the handler runs once a start's whole message has come.
gboolean on_second_start_waiting(gint, GIOCondition, gpointer data) {
  // The source stays registered; it goes only through g_source_remove in release_instance.
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  if (!shell.instance) return G_SOURCE_CONTINUE;
  for (const std::string& message : shell.instance->take_second_starts()) {
    if (shell.handlers.second_instance) shell.handlers.second_instance(*shell.owner, decode_second_start(message));
  }
  return G_SOURCE_CONTINUE;
}

// A request to end from outside (the session ending, kill, Ctrl-C): the loop
// ends as after exit, never from inside the signal handler itself.
template <int Signal>
gboolean on_termination_signal(gpointer data) {
  // For example SIGINT (2) gives 130; finish ignores later signals once ending is set, so the
  // first code stays.
  static_cast<GtkShell::Impl*>(data)->finish(128 + Signal);
  return G_SOURCE_CONTINUE;
}

// An unreadable current folder gives an empty string rather than an exception.
std::string current_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

}  // namespace

GtkShellBuilder& GtkShellBuilder::single_instance(std::function<void(Shell&, const SecondStart&)> on_second_start) {
  handlers_.second_instance = std::move(on_second_start);
  return *this;
}

GtkShellBuilder& GtkShellBuilder::dialogs() {
  handlers_.dialogs = true;
  return *this;
}

GtkShellBuilder& GtkShellBuilder::window_events(std::function<void(Shell&, ShellWindow&, WindowEvent&)> handler) {
  handlers_.window_event = std::move(handler);
  return *this;
}

GtkShellBuilder& GtkShellBuilder::commands(std::function<bool(Shell&, CommandCall)> handler) {
  handlers_.command = std::move(handler);
  return *this;
}

GtkShellBuilder& GtkShellBuilder::at_exit(std::function<void()> handler) {
  handlers_.at_exit = std::move(handler);
  return *this;
}

GtkShellBuilder& GtkShellBuilder::local_data_folder(std::optional<std::filesystem::path> folder) {
  local_data_folder_ = std::move(folder);
  return *this;
}

Result<std::unique_ptr<GtkShell>> GtkShellBuilder::build(const AppContext& context,
                                                         const std::vector<std::string>& args) {
  auto impl = std::make_unique<GtkShell::Impl>();
  impl->handlers = handlers_;
  impl->context = context;
  impl->local_data_folder = local_data_folder_;

  if (impl->handlers.second_instance) {
    const std::string message = encode_second_start(SecondStart{args, current_folder()});
    auto claim = platform::claim_single_instance(platform::single_instance_name(context.identity.identifier), message);
    if (!claim) return fail("service d’instance unique : " + claim.error());
    // A null shell is a success: the running launcher now has this start's message.
    if (claim->handed_over) return std::unique_ptr<GtkShell>();
    impl->instance = std::move(claim->service);
  }

  // Must come before any run_on_main or call_on_main, which compare against this thread.
  gtk::mark_main_thread();
  if (!gtk_init_check(nullptr, nullptr)) return fail("impossible d’ouvrir l’affichage graphique");

  auto shell = std::make_unique<GtkShell>(std::move(impl));
  // Impl lives on the heap, so &built stays valid after shell is returned; every source and signal
  // below holds that raw pointer.
  GtkShell::Impl& built = *shell->impl_;
  built.owner = shell.get();
  if (built.instance) {
    // A nonzero instance_watch marks the watch as active; reclaim_instance and release_instance
    // rely on it.
    built.instance_watch = g_unix_fd_add(built.instance->watch_fd(), G_IO_IN, on_second_start_waiting, &built);
  }
  g_unix_signal_add(SIGTERM, on_termination_signal<SIGTERM>, &built);
  g_unix_signal_add(SIGINT, on_termination_signal<SIGINT>, &built);
  g_unix_signal_add(SIGHUP, on_termination_signal<SIGHUP>, &built);
  if (auto opened = open_main_window(built); !opened) return std::move(opened).take_error();
  return shell;
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkShell::~GtkShell() = default;

std::shared_ptr<ShellWindow> GtkShell::window(std::string_view label) {
  std::lock_guard lock(impl_->windows_mutex);
  // There is only the main window: any other label, or no window after destroy, gives null.
  if (impl_->main_window && impl_->main_window->label() == label) return impl_->main_window;
  return nullptr;
}

void GtkShell::emit(std::string_view event, std::string payload_json) {
  // The event name is copied into a string because the view may not outlive the call when the work
  // is queued.
  gtk::run_on_main([impl = impl_.get(), event = std::string(event), payload = std::move(payload_json)] {
    // The view is null once on_destroy has run; the event is then dropped.
    if (impl->view == nullptr) return;
    // The name and the payload travel as arguments, never as script text.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
    webkit_web_view_call_async_javascript_function(
        impl->view, "if (window.__VALMORIN_EVENTS__) window.__VALMORIN_EVENTS__.dispatch(name, payload);", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer) {
          // The finish callback only releases the returned value and any error.
          GError* error = nullptr;
          if (JSCValue* value =
                  webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
            g_object_unref(value);
          }
          if (error != nullptr) g_error_free(error);  // a page without listeners is no failure
        },
        nullptr);
  });
}

void GtkShell::spawn_task(std::function<void()> work) {
  // A task that throws loses its answer; its reply then rejects by itself.
  // The work is shared, not copied: a command's arguments go with it.
  auto guarded = [work = std::make_shared<std::function<void()>>(std::move(work))] {
    try {
      (*work)();
    } catch (...) {
    }
    // The thread's end saves registers on its stack, which outlives it in
    // the C library's cache: a password a task copied must not be among them.
    clear_vector_registers();
  };
  try {
    // Detached: run's _Exit does not wait for it.
    std::thread(guarded).detach();
  } catch (const std::system_error&) {
    // Runs synchronously on the caller's thread when no thread can be created.
    guarded();  // no thread to spare: better late than never answered
  }
}

void GtkShell::run_on_main_thread(std::function<void()> work) { gtk::run_on_main(std::move(work)); }

void GtkShell::exit(int code) {
  gtk::run_on_main([impl = impl_.get(), code] { impl->finish(code); });
}

void GtkShell::release_single_instance() {
  // Blocks until the main thread has done it; call_on_main needs a value to set its promise from,
  // hence the bool.
  gtk::call_on_main<bool>([impl = impl_.get()] {
    impl->release_instance();
    return true;
  });
}

void GtkShell::reclaim_single_instance() {
  gtk::call_on_main<bool>([impl = impl_.get()] {
    impl->reclaim_instance();
    return true;
  });
}

void GtkShell::run() {
  // Returns after finish calls gtk_main_quit.
  gtk_main();
  impl_->release_instance();
  if (impl_->handlers.at_exit) impl_->handlers.at_exit();
  // _Exit skips the C library's flushing, so buffered output is written here.
  std::fflush(nullptr);
  // Tasks may still be running on their threads: end without running static
  // destructors under them.
  std::_Exit(impl_->exit_code);
}

bool GtkShell::Impl::close_may_proceed() {
  // During finish the window closes without asking the handler.
  if (ending) return true;
  WindowEvent event{WindowEventKind::close_requested};
  // The handler runs outside the lock, so it may call window() without deadlocking on the
  // non-recursive mutex.
  std::shared_ptr<GtkShellWindow> window;
  {
    std::lock_guard lock(windows_mutex);
    window = main_window;
  }
  if (window && handlers.window_event) handlers.window_event(*owner, *window, event);
  // The handler keeps the window open by setting close_held.
  return !event.close_held;
}

void GtkShell::Impl::request_close() {
  gtk::queue_on_main([this] {
    if (window_widget != nullptr && close_may_proceed()) gtk_widget_destroy(window_widget);
  });
}

void GtkShell::Impl::finish(int code) {
  // finish destroys the window, whose on_destroy would call finish(0) again; ending stops that and
  // keeps the first code.
  if (ending) return;
  ending = true;
  exit_code = code;
  if (window_widget != nullptr) gtk_widget_destroy(window_widget);
  release_instance();
  gtk_main_quit();
}

void GtkShell::Impl::reclaim_instance() {
  // Nothing to do without a service, or while the watch is already active.
  if (!instance || instance_watch != 0) return;
  if (!instance->reclaim(platform::single_instance_name(context.identity.identifier))) return;
  instance_watch = g_unix_fd_add(instance->watch_fd(), G_IO_IN, on_second_start_waiting, this);
}

void GtkShell::Impl::release_instance() {
  // instance_watch is zeroed before removal, so repeated calls are harmless and reclaim_instance
  // sees it as inactive.
  if (instance_watch != 0) g_source_remove(std::exchange(instance_watch, 0));
  if (instance) instance->release();
}

Result<void> GtkShellWindow::on_window(void (*action)(GtkWindow*)) {
  // window_ is read only on the main thread, where on_destroy clears it through forget_gtk_window.
  return gtk::call_on_main<Result<void>>([this, action]() -> Result<void> {
    if (window_ == nullptr) return fail("la fenêtre " + label_ + " est fermée");
    action(window_);
    return {};
  });
}

Result<void> GtkShellWindow::minimize() { return on_window(gtk_window_iconify); }
Result<void> GtkShellWindow::unminimize() { return on_window(gtk_window_deiconify); }
// A lambda without captures converts to the function pointer on_window takes.
Result<void> GtkShellWindow::show() {
  return on_window([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}
Result<void> GtkShellWindow::set_focus() { return on_window(gtk_window_present); }

}  // namespace valmorin
