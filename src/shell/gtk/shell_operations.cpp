/*
 * Holds the table that maps each operation name the page may send to its handler, and sends page
 * calls through it. run_shell_operation checks in a fixed order: first the grant for the page's
 * window label and origin, then the name in the table, then the shown texts. Only then does it
 * build OperationArgs and call the handler. A later handler receives the reply and answers it
 * itself, while a now handler's result goes straight to reply.answer. Each path through the
 * dispatcher ends in one reject, one answer, or the hand-off to a later handler.
 */
#include "shell/gtk/shell_operations.h"

#include <array>

#include "config/page_grants.h"
#include "shell/shown_texts.h"

namespace valmorin {

namespace {

using S = ShellOperation;

// Each operation with its handler, area by area as the grant table lists them.
const std::array OPERATIONS{
    S{"window.minimize", window_minimize},
    S{"window.close", window_close},
    S{"window.start_dragging", window_start_dragging},
    S{"window.toggle_maximize", window_toggle_maximize},

    S{"window.title", window_title},
    S{"window.theme", window_theme},
    S{"window.scale_factor", window_scale_factor},
    S{"window.inner_position", window_inner_position},
    S{"window.outer_position", window_outer_position},
    S{"window.inner_size", window_inner_size},
    S{"window.outer_size", window_outer_size},
    S{"window.is_fullscreen", window_is_fullscreen},
    S{"window.is_minimized", window_is_minimized},
    S{"window.is_maximized", window_is_maximized},
    S{"window.is_focused", window_is_focused},
    S{"window.is_decorated", window_is_decorated},
    S{"window.is_resizable", window_is_resizable},
    S{"window.is_maximizable", window_is_maximizable},
    S{"window.is_minimizable", window_is_minimizable},
    S{"window.is_closable", window_is_closable},
    S{"window.is_visible", window_is_visible},
    S{"window.is_enabled", window_is_enabled},
    S{"window.is_always_on_top", window_is_always_on_top},
    S{"window.current_monitor", window_current_monitor},
    S{"window.primary_monitor", window_primary_monitor},
    S{"window.available_monitors", window_available_monitors},
    S{"window.monitor_from_point", window_monitor_from_point},
    S{"window.cursor_position", window_cursor_position},
    S{"window.all_windows", window_all_windows},
    S{"window.activity_name", window_mobile_identity},
    S{"window.scene_identifier", window_mobile_identity},

    S{"webview.all_webviews", webview_all_webviews},
    S{"webview.position", webview_position},
    S{"webview.size", webview_size},
    S{"webview.toggle_devtools", webview_toggle_devtools},

    S{"app.name", app_name},
    S{"app.version", app_version},
    S{"app.identifier", app_identifier},
    S{"app.shell_version", app_shell_version},
    S{"app.bundle_type", app_bundle_type},
    S{"app.supports_multiple_windows", app_supports_multiple_windows},
    S{"app.register_listener", app_register_listener},
    S{"app.remove_listener", app_remove_listener},

    S{"event.listen", event_listen},
    S{"event.unlisten", event_unlisten},
    S{"event.emit", event_emit},
    S{"event.emit_to", event_emit_to},

    S{"dialog.message", nullptr, dialog_message},
    S{"dialog.open", nullptr, dialog_open},
    S{"dialog.save", nullptr, dialog_save},

    S{"path.resolve_directory", path_resolve_directory},
    S{"path.resolve", path_resolve},
    S{"path.normalize", path_normalize},
    S{"path.join", path_join},
    S{"path.dirname", path_dirname},
    S{"path.extname", path_extname},
    S{"path.basename", path_basename},
    S{"path.is_absolute", path_is_absolute},

    S{"image.from_bytes", nullptr, image_from_bytes},
    S{"image.from_path", nullptr, image_from_path},
    S{"image.new", image_new},
    S{"image.rgba", nullptr, image_rgba},
    S{"image.size", image_size},

    S{"menu.new", menu_new},
    S{"menu.append", menu_append},
    S{"menu.prepend", menu_prepend},
    S{"menu.insert", menu_insert},
    S{"menu.remove", menu_remove},
    S{"menu.remove_at", menu_remove_at},
    S{"menu.items", menu_items},
    S{"menu.get", menu_get},
    S{"menu.popup", menu_popup},
    S{"menu.create_default", menu_create_default},
    S{"menu.set_as_app_menu", menu_set_as_app_menu},
    S{"menu.set_as_window_menu", menu_set_as_window_menu},
    S{"menu.text", menu_text},
    S{"menu.set_text", menu_set_text},
    S{"menu.is_enabled", menu_is_enabled},
    S{"menu.set_enabled", menu_set_enabled},
    S{"menu.set_accelerator", menu_set_accelerator},
    S{"menu.set_as_windows_menu", menu_set_as_platform_submenu},
    S{"menu.set_as_help_menu", menu_set_as_platform_submenu},
    S{"menu.is_checked", menu_is_checked},
    S{"menu.set_checked", menu_set_checked},
    S{"menu.set_icon", menu_set_icon},

    S{"tray.new", tray_new},
    S{"tray.get_by_id", tray_get_by_id},
    S{"tray.remove_by_id", tray_remove_by_id},
    S{"tray.set_icon", tray_set_icon},
    S{"tray.set_menu", tray_set_menu},
    S{"tray.set_tooltip", tray_set_tooltip},
    S{"tray.set_title", tray_set_title},
    S{"tray.set_visible", tray_set_visible},
    S{"tray.set_temp_dir_path", tray_set_temp_dir_path},
    S{"tray.set_icon_as_template", tray_set_platform_only},
    S{"tray.set_show_menu_on_left_click", tray_set_show_menu_on_left_click},
    S{"tray.set_id", tray_set_id},

    S{"resources.close", resources_close},
};

// Linear scan in table order with an exact, case-sensitive match. The first entry with the name
// wins, and unknown names give null.
const ShellOperation* find_operation(std::string_view name) {
  for (const ShellOperation& operation : OPERATIONS) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

// Reads main_window under windows_mutex and copies the label out, so the lock is released on
// return. With no main window, the label is empty.
std::string page_window_label(GtkShell::Impl& shell) {
  std::lock_guard lock(shell.windows_mutex);
  return shell.main_window ? shell.main_window->label() : std::string();
}

}  // namespace

// The span views the static array itself, so it stays valid for the whole run.
std::span<const ShellOperation> shell_operations() { return OPERATIONS; }

void run_shell_operation(GtkShell::Impl& shell, const std::string& op, const nlohmann::json& args,
                         const CallReply& reply) {
  // With no web view, or a view with no URI yet, the page does not count as own-origin.
  const char* uri = shell.view == nullptr ? nullptr : webkit_web_view_get_uri(shell.view);
  // The grant is checked before the lookup. A name outside the grant is therefore rejected with
  // the grant's error, even when the table lacks it.
  if (auto granted = check_granted(page_window_label(shell), uri != nullptr && is_own_origin(uri), op); !granted) {
    reply.reject(granted.error());
    return;
  }
  const ShellOperation* operation = find_operation(op);
  if (operation == nullptr) {
    // Reached only for names the grant allows but the table does not list.
    reply.reject("Opération non prise en charge par le launcher : " + op);
    return;
  }
  // check_shown_texts sees the raw JSON arguments and the operation name before any handler runs,
  // and its error rejects the call.
  if (auto shown = check_shown_texts(op, args); !shown) {
    reply.reject(shown.error());
    return;
  }
  // operation_args lives only for this call. A later handler that answers after returning must
  // copy what it needs, just as the dialogs copy the reply.
  const OperationArgs operation_args(op, args);
  // A table row sets either now or later; the dialog and image rows pass nullptr for now and fill
  // later.
  if (operation->later != nullptr) {
    operation->later(shell, operation_args, reply);
    return;
  }
  // The Result goes to reply.answer as it stands, whether value or error.
  reply.answer(operation->now(shell, operation_args));
}

}  // namespace valmorin
