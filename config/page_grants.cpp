/*
 * Fixed tables of shell operation names, grouped by area and gathered into GRANTS, which
 * page_grants hands out as a span and is_granted searches. is_granted refuses any window other
 * than the main one, and any foreign origin, before it looks at the name; only then does it scan
 * every area for an exact match. check_granted turns a refusal into an error that names the
 * operation. All tables live in static storage, so the spans inside each GrantArea and the one
 * page_grants returns stay valid for the whole run.
 */
#include "page_grants.h"

#include <array>
#include <string>

#include "config/main_window.h"

namespace valmorin {
namespace {

using Ops = std::string_view;

// Beyond the shell's default set: minimise, close and start dragging, and the
// dialog component's message box, open and save pickers.
constexpr std::array<Ops, 4> WINDOW_ACTIONS{"window.minimize", "window.close", "window.start_dragging",
                                            "window.toggle_maximize"};

// Read-only queries about the window and its monitors; each entry is an exact name that is_granted
// compares byte for byte, and a list longer than the array's count fails to compile.
constexpr std::array<Ops, 27> WINDOW_QUERIES{
    "window.title",          "window.theme",          "window.scale_factor",      "window.inner_position",
    "window.outer_position", "window.inner_size",     "window.outer_size",        "window.is_fullscreen",
    "window.is_minimized",   "window.is_maximized",   "window.is_focused",        "window.is_decorated",
    "window.is_resizable",   "window.is_maximizable", "window.is_minimizable",    "window.is_closable",
    "window.is_visible",     "window.is_enabled",     "window.is_always_on_top",  "window.current_monitor",
    "window.primary_monitor", "window.available_monitors", "window.monitor_from_point", "window.cursor_position",
    "window.all_windows",    "window.activity_name",  "window.scene_identifier"};

constexpr std::array<Ops, 4> WEBVIEWS{"webview.all_webviews", "webview.position", "webview.size",
                                      "webview.toggle_devtools"};

constexpr std::array<Ops, 8> APPLICATION{"app.name",         "app.version",      "app.identifier",
                                         "app.shell_version", "app.bundle_type", "app.supports_multiple_windows",
                                         "app.register_listener", "app.remove_listener"};

constexpr std::array<Ops, 4> EVENTS{"event.listen", "event.unlisten", "event.emit", "event.emit_to"};

constexpr std::array<Ops, 3> DIALOGS{"dialog.message", "dialog.open", "dialog.save"};

constexpr std::array<Ops, 8> PATHS{"path.resolve_directory", "path.resolve",   "path.normalize", "path.join",
                                   "path.dirname",           "path.extname",   "path.basename",  "path.is_absolute"};

constexpr std::array<Ops, 5> IMAGES{"image.from_bytes", "image.from_path", "image.new", "image.rgba", "image.size"};

constexpr std::array<Ops, 22> MENUS{
    "menu.new",          "menu.append",          "menu.prepend",          "menu.insert",
    "menu.remove",       "menu.remove_at",       "menu.items",            "menu.get",
    "menu.popup",        "menu.create_default",  "menu.set_as_app_menu",  "menu.set_as_window_menu",
    "menu.text",         "menu.set_text",        "menu.is_enabled",       "menu.set_enabled",
    "menu.set_accelerator", "menu.set_as_windows_menu", "menu.set_as_help_menu", "menu.is_checked",
    "menu.set_checked",  "menu.set_icon"};

constexpr std::array<Ops, 12> TRAY{"tray.new",         "tray.get_by_id",      "tray.remove_by_id",
                                   "tray.set_icon",    "tray.set_menu",       "tray.set_tooltip",
                                   "tray.set_title",   "tray.set_visible",    "tray.set_temp_dir_path",
                                   "tray.set_icon_as_template", "tray.set_show_menu_on_left_click", "tray.set_id"};

constexpr std::array<Ops, 1> RESOURCES{"resources.close"};

// Eleven areas with 98 names in all; each span views one constexpr array above, and this order is
// the order page_grants reports.
const std::array<GrantArea, 11> GRANTS{{
    {"window actions", WINDOW_ACTIONS},
    {"window queries", WINDOW_QUERIES},
    {"web views", WEBVIEWS},
    {"application", APPLICATION},
    {"events", EVENTS},
    {"dialogs", DIALOGS},
    {"paths", PATHS},
    {"images", IMAGES},
    {"menus", MENUS},
    {"tray", TRAY},
    {"resources", RESOURCES},
}};

}  // namespace

std::span<const GrantArea> page_grants() { return GRANTS; }

bool is_granted(std::string_view window_label, bool origin_is_own, std::string_view operation) {
  // Window and origin are checked before any name, so even a listed operation such as
  // "window.close" is refused to another window or to a page from elsewhere.
  if (window_label != MAIN_WINDOW_LABEL || !origin_is_own) return false;
  // A linear, case-sensitive scan: "window.minimize" matches, while "Window.minimize" or
  // "window.minimize " does not.
  for (const GrantArea& area : GRANTS) {
    for (std::string_view granted : area.operations) {
      if (granted == operation) return true;
    }
  }
  return false;
}

Result<void> check_granted(std::string_view window_label, bool origin_is_own, std::string_view operation) {
  if (is_granted(window_label, origin_is_own, operation)) return {};
  // The operation is appended as received, so the page's rejected promise shows which name was
  // refused.
  return fail("opération refusée par le launcher : " + std::string(operation));
}

}  // namespace valmorin
