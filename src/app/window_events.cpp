#include "app/window_events.h"

#include "app/main_window_lookup.h"
#include "twins/client_credentials.h"

namespace valmorin {

void handle_window_event(Shell& shell, const ManagedState& state, ShellWindow&, WindowEvent& event) {
  if (event.kind != WindowEventKind::close_requested) return;
  const bool was_closing = state.twins->mark_closing();
  if (!is_client_running(*state.twins)) return;
  event.hold_close();
  // The exchange above lets only the first request start the exit.
  if (!was_closing) shell.spawn_task([&shell, twins = state.twins] { exit_task(shell, twins); });
}

void exit_task(Shell& shell, const std::shared_ptr<TwinsManager>& twins) {
  shutdown_client_async(*twins, shell);
  shell.exit(0);
}

void forget_secrets_at_exit(const ManagedState& state) {
  // One lock at a time: the twin state mutex is never held together with a
  // session lock.
  forget_remembered_login(*state.twins);
  state.account->forget_all();
}

void handle_second_instance(Shell& shell, const SecondStart&) {
  if (auto window = main_window(shell)) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
  }
  shell.emit("relaunch", "null");
}

}  // namespace valmorin
