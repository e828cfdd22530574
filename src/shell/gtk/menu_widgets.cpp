/*
 * Builds GTK menu widgets from menu resources, rebuilt whole each time rather than updated in
 * place. fill_menu_shell and build_item call each other to walk submenus, and each item that is
 * not a submenu header gets an activate handler that holds a weak reference to its resource. On
 * activation, an item either asks the shell to close or emits "menu:action" with its id. The
 * window's bar is destroyed and rebuilt at the top of the layout, and popups are built shown and
 * destroyed after they close.
 */
#include "shell/gtk/menu_widgets.h"

#include <string>

#include "shell/gtk/main_thread.h"

namespace valmorin {

namespace {

constexpr const char* MENU_EVENT = "menu:action";

// What a shown menu item knows of its resource; the page may release the
// resource while the menu is open.
struct ShownItem {
  GtkShell::Impl* shell;
  // Weak, so an open menu does not keep a resource alive after the page releases it; a click on
  // such an item does nothing.
  std::weak_ptr<MenuResource> item;
};

void on_item_activate(GtkMenuItem* widget, gpointer data) {
  const auto& shown = *static_cast<ShownItem*>(data);
  auto item = shown.item.lock();
  if (!item) return;
  GtkShell::Impl& shell = *shown.shell;
  // Closing items return here, so they emit no event and skip the check-state copy.
  if (item->closes_window) {
    shell.request_close();
    return;
  }
  // Copies the widget's active flag into the resource so the page reads the state the user now
  // sees.
  if (item->kind == MenuKind::check) item->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
  shell.owner->emit(MENU_EVENT, nlohmann::json{{"id", item->id}}.dump());
}

void fill_menu_shell(GtkShell::Impl& shell, GtkMenuShell* container, const MenuResource& menu);

// Takes the shared pointer rather than the resource alone so the activate handler can keep a weak
// reference to it.
GtkWidget* build_item(GtkShell::Impl& shell, const std::shared_ptr<MenuResource>& held) {
  const MenuResource& item = *held;
  GtkWidget* widget = nullptr;
  switch (item.kind) {
    case MenuKind::separator:
      // Separators return early, with no sensitivity, accelerator or handler.
      return gtk_separator_menu_item_new();
    case MenuKind::check:
      widget = gtk_check_menu_item_new_with_label(item.text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
      break;
    case MenuKind::icon: {
      widget = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (item.icon) gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(item.icon->menu_icon()));
      gtk_container_add(GTK_CONTAINER(box), gtk_accel_label_new(item.text.c_str()));
      gtk_container_add(GTK_CONTAINER(widget), box);
      break;
    }
    case MenuKind::submenu: {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      GtkWidget* submenu = gtk_menu_new();
      // Recursion: the submenu is filled from this item's own children, to any depth.
      fill_menu_shell(shell, GTK_MENU_SHELL(submenu), item);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
      break;
    }
    case MenuKind::menu:
    case MenuKind::item:
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      break;
  }
  gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
  if (!item.accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    // Only the label shows the shortcut; no accelerator group is connected here, so the key
    // combination itself triggers nothing.
    gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); label != nullptr && GTK_IS_ACCEL_LABEL(label)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  }
  // Submenu headers only open their submenu, so they emit nothing; their children do.
  if (item.kind != MenuKind::submenu) {
    // The ShownItem is freed by the destroy notifier when the handler goes away with the widget,
    // so each item owns exactly one.
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate), new ShownItem{&shell, held},
                          [](gpointer data, GClosure*) { delete static_cast<ShownItem*>(data); }, GConnectFlags{});
  }
  return widget;
}

void fill_menu_shell(GtkShell::Impl& shell, GtkMenuShell* container, const MenuResource& menu) {
  for (const auto& item : menu.items) gtk_menu_shell_append(container, build_item(shell, item));
}

}  // namespace

// Checks the window menu first, then each tray whose resource is still alive and has a menu, and
// returns the first failure.
Result<void> check_shown_menus(GtkShell::Impl& shell) {
  if (shell.window_menu) {
    if (auto fits = check_shown_items(*shell.window_menu); !fits) return fits;
  }
  for (const auto& [rid, held] : shell.trays) {
    auto tray = held.lock();
    if (!tray || !tray->menu) continue;
    if (auto fits = check_shown_items(*tray->menu); !fits) return fits;
  }
  return {};
}

void refresh_window_menu(GtkShell::Impl& shell) {
  // The old bar is always removed first, so a rebuild never stacks two bars and a removed menu
  // leaves none.
  if (shell.menu_bar != nullptr) {
    gtk_widget_destroy(shell.menu_bar);
    shell.menu_bar = nullptr;
  }
  if (!shell.window_menu || shell.layout == nullptr) return;
  shell.menu_bar = gtk_menu_bar_new();
  fill_menu_shell(shell, GTK_MENU_SHELL(shell.menu_bar), *shell.window_menu);
  gtk_box_pack_start(GTK_BOX(shell.layout), shell.menu_bar, FALSE, FALSE, 0);
  // Moved to position zero so the bar sits above whatever the layout already holds.
  gtk_box_reorder_child(GTK_BOX(shell.layout), shell.menu_bar, 0);
  gtk_widget_show_all(shell.menu_bar);
}

void destroy_when_closed(GtkMenu* menu) {
  // Not inside its own signal: the menu is still finishing with itself there.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shown, gpointer) {
                     // Runs on every deactivate, so a menu passed here is shown once only.
                     gtk::queue_on_main([shown] { gtk_widget_destroy(GTK_WIDGET(shown)); });
                   }),
                   nullptr);
}

// Not popped up here; the caller shows it and usually passes it to destroy_when_closed.
GtkMenu* build_popup_menu(GtkShell::Impl& shell, const MenuResource& menu) {
  GtkWidget* popup = gtk_menu_new();
  fill_menu_shell(shell, GTK_MENU_SHELL(popup), menu);
  gtk_widget_show_all(popup);
  return GTK_MENU(popup);
}

}  // namespace valmorin
