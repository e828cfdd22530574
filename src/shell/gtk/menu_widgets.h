#pragma once
// The GTK widgets of the page's menus, built anew from the menu resources
// each time they are shown; a chosen item reaches the page as the event
// "menu:action" with its id. Main thread only.
#include "shell/gtk/gtk_shell_impl.h"
#include "shell/gtk/page_resources.h"

namespace valmorin {

// A menu of the resource's items, shown, ready to pop up.
GtkMenu* build_popup_menu(GtkShell::Impl& shell, const MenuResource& menu);

// A popped-up menu is destroyed once it closes.
void destroy_when_closed(GtkMenu* menu);

// Refuses when a menu shown by the window or a tray icon has grown past the
// items a shown menu may have.
Result<void> check_shown_menus(GtkShell::Impl& shell);

// The window's menu bar follows its menu after every change.
void refresh_window_menu(GtkShell::Impl& shell);

}  // namespace valmorin
