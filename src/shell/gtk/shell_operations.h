/*
 * Declares the operations the page may ask the GTK shell for and the handler behind each one. A
 * ShellOperation row pairs a name with one handler pointer. The handler is either a now function,
 * whose OperationAnswer run_shell_operation hands to the reply, or a later function, which gets
 * the CallReply and answers it itself once its work is done. run_shell_operation is the one way in
 * from the page, while shell_operations exposes the same table for callers that need every name.
 */
#pragma once
// The shell operations the page may ask for, each with its handler. Inside the
// GTK shell; main thread only.
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/gtk/gtk_shell_impl.h"
#include "shell/gtk/page_resources.h"
#include "shell/operation_args.h"

namespace valmorin {

using OperationAnswer = Result<nlohmann::ordered_json>;

// One row of the operation table, looked up by exact name when the page calls.
struct ShellOperation {
  // Each table entry sets this to a string literal, so the view never outlives its text.
  std::string_view name;
  // Answers at once ...
  OperationAnswer (*now)(GtkShell::Impl&, const OperationArgs&) = nullptr;
  // ... or later through the reply (the dialogs, the images' long work).
  void (*later)(GtkShell::Impl&, const OperationArgs&, const CallReply&) = nullptr;
};

// Every operation the shell can perform; the page grant table decides which
// of them the page may ask for.
std::span<const ShellOperation> shell_operations();

// Checks the grant, then runs the operation and answers the reply once.
void run_shell_operation(GtkShell::Impl& shell, const std::string& op, const nlohmann::json& args,
                         const CallReply& reply);

// Window actions and queries, web views (ops_window.cpp).
OperationAnswer window_minimize(GtkShell::Impl&, const OperationArgs&);
// Every now handler returns an OperationAnswer, value or error, that run_shell_operation passes
// unchanged to reply.answer.
OperationAnswer window_close(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_start_dragging(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_toggle_maximize(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_title(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_theme(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_scale_factor(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_inner_position(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_outer_position(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_inner_size(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_outer_size(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_fullscreen(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_minimized(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_maximized(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_focused(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_decorated(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_resizable(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_maximizable(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_minimizable(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_closable(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_visible(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_enabled(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_is_always_on_top(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_current_monitor(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_primary_monitor(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_available_monitors(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_monitor_from_point(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_cursor_position(GtkShell::Impl&, const OperationArgs&);
OperationAnswer window_all_windows(GtkShell::Impl&, const OperationArgs&);
// One handler serves two names in the table, window.activity_name and window.scene_identifier, so
// it cannot tell them apart by name alone.
OperationAnswer window_mobile_identity(GtkShell::Impl&, const OperationArgs&);
OperationAnswer webview_all_webviews(GtkShell::Impl&, const OperationArgs&);
OperationAnswer webview_position(GtkShell::Impl&, const OperationArgs&);
OperationAnswer webview_size(GtkShell::Impl&, const OperationArgs&);
// Like every now handler, these run only after the grant and shown-text checks have passed.
OperationAnswer webview_toggle_devtools(GtkShell::Impl&, const OperationArgs&);

// Application and events (ops_app_events.cpp).
OperationAnswer app_name(GtkShell::Impl&, const OperationArgs&);
OperationAnswer app_version(GtkShell::Impl&, const OperationArgs&);
OperationAnswer app_identifier(GtkShell::Impl&, const OperationArgs&);
OperationAnswer app_shell_version(GtkShell::Impl&, const OperationArgs&);
OperationAnswer app_bundle_type(GtkShell::Impl&, const OperationArgs&);
OperationAnswer app_supports_multiple_windows(GtkShell::Impl&, const OperationArgs&);
// These two, like the event operations below, answer at once through OperationAnswer.
OperationAnswer app_register_listener(GtkShell::Impl&, const OperationArgs&);
OperationAnswer app_remove_listener(GtkShell::Impl&, const OperationArgs&);
OperationAnswer event_listen(GtkShell::Impl&, const OperationArgs&);
OperationAnswer event_unlisten(GtkShell::Impl&, const OperationArgs&);
OperationAnswer event_emit(GtkShell::Impl&, const OperationArgs&);
OperationAnswer event_emit_to(GtkShell::Impl&, const OperationArgs&);

// Dialogs (shell_dialogs.cpp).
void dialog_message(GtkShell::Impl&, const OperationArgs&, const CallReply&);
// Open resolves a path, an array of paths or null on cancel, and reads directory and multiple.
// Save ignores both and resolves one path or null.
void dialog_open(GtkShell::Impl&, const OperationArgs&, const CallReply&);
// Both reject the reply when a defaultPath string fails the path check, before any picker is
// shown.
void dialog_save(GtkShell::Impl&, const OperationArgs&, const CallReply&);

// Paths (ops_paths.cpp).
OperationAnswer path_resolve_directory(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_resolve(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_normalize(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_join(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_dirname(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_extname(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_basename(GtkShell::Impl&, const OperationArgs&);
OperationAnswer path_is_absolute(GtkShell::Impl&, const OperationArgs&);

// Images (ops_images.cpp).
// Decoding and the pixels run on the image worker; they answer later.
void image_from_bytes(GtkShell::Impl&, const OperationArgs&, const CallReply&);
// from_bytes, from_path and rgba take the reply and answer later, while image_new and image_size
// return their answer at once.
void image_from_path(GtkShell::Impl&, const OperationArgs&, const CallReply&);
OperationAnswer image_new(GtkShell::Impl&, const OperationArgs&);
void image_rgba(GtkShell::Impl&, const OperationArgs&, const CallReply&);
// image_size answers directly, so whatever it reads is already at hand on the main thread.
OperationAnswer image_size(GtkShell::Impl&, const OperationArgs&);

// Menus (ops_menus.cpp).
OperationAnswer menu_new(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_append(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_prepend(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_insert(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_remove(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_remove_at(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_items(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_get(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_popup(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_create_default(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_as_app_menu(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_as_window_menu(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_text(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_text(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_is_enabled(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_enabled(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_accelerator(GtkShell::Impl&, const OperationArgs&);
// One handler serves both menu.set_as_windows_menu and menu.set_as_help_menu in the table.
OperationAnswer menu_set_as_platform_submenu(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_is_checked(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_checked(GtkShell::Impl&, const OperationArgs&);
OperationAnswer menu_set_icon(GtkShell::Impl&, const OperationArgs&);

// Tray icons (ops_tray.cpp).
OperationAnswer tray_new(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_get_by_id(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_remove_by_id(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_icon(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_menu(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_tooltip(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_title(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_visible(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_temp_dir_path(GtkShell::Impl&, const OperationArgs&);
// Serves tray.set_icon_as_template in the table.
OperationAnswer tray_set_platform_only(GtkShell::Impl&, const OperationArgs&);
OperationAnswer tray_set_show_menu_on_left_click(GtkShell::Impl&, const OperationArgs&);
// Tray operations all answer at once through OperationAnswer.
OperationAnswer tray_set_id(GtkShell::Impl&, const OperationArgs&);

// Resources (ops_images.cpp).
OperationAnswer resources_close(GtkShell::Impl&, const OperationArgs&);

}  // namespace valmorin
