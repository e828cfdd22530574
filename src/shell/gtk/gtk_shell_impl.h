#pragma once
// Inside the GTK shell; used on the main thread unless said otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "platform/single_instance.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/page_resources.h"
#include "shell/serial_worker.h"
#include "shell/resource_table.h"

namespace valmorin {

class GtkShellWindow;

// The last mouse button pressed on the page: a window drag starts from it.
struct ButtonPress {
  guint button = 0;
  gint x_root = 0, y_root = 0;
  guint32 time = 0;
};

// What may wait for the image worker: four pictures of the largest size in
// bytes, and calls enough for any page that waits for its answers.
inline constexpr std::size_t MOST_WAITING_IMAGE_CALLS = 256;
inline constexpr std::uint64_t MOST_WAITING_IMAGE_BYTES = 64 << 20;
inline constexpr const char* MOST_WAITING_IMAGE_BYTES_TEXT = "64 Mio";

struct GtkShell::Impl {
  GtkShell* owner = nullptr;
  ShellHandlers handlers;
  AppContext context;
  std::optional<std::filesystem::path> local_data_folder;

  std::optional<platform::SingleInstanceService> instance;
  guint instance_watch = 0;

  // Read from any thread through GtkShell::window.
  std::mutex windows_mutex;
  std::shared_ptr<GtkShellWindow> main_window;

  // Kept for the whole run: a view does not hold its web context.
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitUserContentManager> content_manager;
  GObjectPtr<WebKitSettings> settings;
  GObjectPtr<WebKitWebsitePolicies> policies;

  const WindowRecord* record = nullptr;  // the main window's, from the context
  GtkWidget* window_widget = nullptr;
  GtkWidget* layout = nullptr;  // the window's menu bar, when it has one, above the view
  WebKitWebView* view = nullptr;

  // What the page holds through the shell operations.
  ResourceTable resources;
  std::shared_ptr<HeldImages> held_images = std::make_shared<HeldImages>();
  std::shared_ptr<HeldMenus> held_menus = std::make_shared<HeldMenus>();
  std::map<ResourceId, std::weak_ptr<TrayResource>> trays;
  std::shared_ptr<MenuResource> window_menu;
  GtkWidget* menu_bar = nullptr;
  unsigned next_menu_id = 1;
  std::set<std::string> app_listeners;

  ButtonPress last_press;
  bool page_loaded_once = false;
  bool ending = false;
  int exit_code = 0;

  // Reads the page's long messages off the main thread. Each waiting one
  // holds up to the message bound, and the engine keeps its own copy of the
  // body until the call is answered: four at most.
  SerialWorker message_reading{SerialWorker::Bounds{4}};
  // Decodes pictures and reads their pixels off the main thread. Last, so it
  // stops before the rest goes.
  SerialWorker image_work{SerialWorker::Bounds{MOST_WAITING_IMAGE_CALLS, MOST_WAITING_IMAGE_BYTES}};

  // Runs the window-event handler; true when the close may go ahead.
  bool close_may_proceed();
  // A close asked for by the page: handled outside the current signal, as the
  // close may destroy the view that asked.
  void request_close();
  // Ends the loop with the code; the window closes without asking.
  void finish(int code);
  void release_instance();
  void reclaim_instance();
};

class GtkShellWindow final : public ShellWindow {
 public:
  GtkShellWindow(std::string label, GtkWindow* window) : label_(std::move(label)), window_(window) {}

  std::string label() const override { return label_; }
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> set_focus() override;

  // Main thread only: the GTK window, none once destroyed.
  GtkWindow* gtk_window() const { return window_; }
  void forget_gtk_window() { window_ = nullptr; }

 private:
  Result<void> on_window(void (*action)(GtkWindow*));

  std::string label_;
  GtkWindow* window_;
};

// Creates the main window and its web view from the window record, loads the
// page and shows it.
Result<void> open_main_window(GtkShell::Impl& shell);

// The web context with browser storage under the local application data,
// the page's scheme and no other way to reach local files.
Result<GObjectPtr<WebKitWebContext>> make_web_context(GtkShell::Impl& shell);

// Serves one request of the "valmorin" scheme from the built-in files.
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer shell);

// The page's messages (command calls and shell operations), POSTed to its own
// origin: answers a POST and returns true, or leaves the request and returns
// false.
bool answer_if_page_call(GtkShell::Impl& shell, WebKitURISchemeRequest* request);
// The key of this run that the page's calls carry, and the page API script
// with it.
const std::string& page_call_key();
std::string with_page_call_key(std::string_view script);

// The text as bytes that own it.
GBytesPtr bytes_taking(std::string text);

// Navigation stays on the page's own origin; nothing is downloaded.
gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer shell);
bool is_own_origin(std::string_view uri);

// A file input of the page asks for files: the shell's own picker answers.
gboolean open_file_input_picker(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer shell);

// The window's icon images.
void set_window_icons(GtkWindow* window);


#ifdef VALMORIN_TEST_HOOKS
// Runs the tester's script once the page has loaded, when one was named.
// Only in builds with the test hooks; a release package has none.
void run_test_script_if_named(GtkShell::Impl& shell);
// Describes every dialog shown on the standard output, for the tests to check.
void describe_dialogs_for_tests();
#endif

}  // namespace valmorin
