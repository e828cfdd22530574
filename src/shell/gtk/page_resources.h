#pragma once
// The kinds of resource a page holds by number: images, menus with their
// items, and tray icons. Main thread only.
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/gtk/gobject_ptr.h"
#include "shell/image_hold.h"
#include "shell/menu_hold.h"
#include "shell/resource_table.h"

namespace valmorin {

// Keeps its place among the images held for as long as it lives, whoever
// holds it (the page, a menu item, a tray icon).
struct ImageResource final : Resource {
  ImageResource(GObjectPtr<GdkPixbuf> p, ImageHold hold) : pixbuf(std::move(p)), hold_(std::move(hold)) {}
  ImageResource(const ImageResource&) = delete;
  ImageResource& operator=(const ImageResource&) = delete;
  const char* kind_name() const override { return "une image"; }
  // The 16 x 16 copy a menu item shows, made once however many items show it
  // and however often their menus are built.
  GdkPixbuf* menu_icon() {
    if (!menu_icon_) menu_icon_.reset(gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
    return menu_icon_.get();
  }
  GObjectPtr<GdkPixbuf> pixbuf;  // always with an alpha channel, 8 bits a sample

 private:
  ImageHold hold_;
  GObjectPtr<GdkPixbuf> menu_icon_;
};

enum class MenuKind { menu, submenu, item, check, icon, separator };

// A menu or one of its items, kept as data: the GTK widgets are built from it
// each time it is shown, so one item may sit in several menus.
// Keeps its place among the menus held for as long as it lives, whoever holds
// it (the page, a menu listing it, a tray icon or the window showing it).
struct MenuResource final : Resource {
  explicit MenuResource(MenuHold hold) : hold_(std::move(hold)) {}
  MenuResource(const MenuResource&) = delete;
  MenuResource& operator=(const MenuResource&) = delete;
  const char* kind_name() const override { return "un menu"; }
  bool holds_items() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }

  MenuKind kind = MenuKind::item;
  ResourceId rid = 0;  // the number the page was given for it
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;
  std::shared_ptr<ImageResource> icon;
  std::vector<std::shared_ptr<MenuResource>> items;
  bool closes_window = false;  // the default menu's own "Quitter"

 private:
  MenuHold hold_;
};

struct StatusIconUnref {
  void operator()(GtkStatusIcon* icon) const;
};

// Counted with the menus.
struct TrayResource final : Resource {
  explicit TrayResource(MenuHold hold) : hold_(std::move(hold)) {}
  TrayResource(const TrayResource&) = delete;
  TrayResource& operator=(const TrayResource&) = delete;
  const char* kind_name() const override { return "une icône de zone de notification"; }
  ~TrayResource() override;

  std::string id;
  std::unique_ptr<GtkStatusIcon, StatusIconUnref> icon;
  std::shared_ptr<ImageResource> image;  // what the icon shows, kept (and counted) while shown
  std::shared_ptr<MenuResource> menu;
  bool menu_on_left_click = true;
  std::string temp_folder;

 private:
  MenuHold hold_;
};

// The page's answer for a new menu or tray icon: [number, id].
nlohmann::ordered_json handle_and_id(ResourceId rid, const std::string& id);

}  // namespace valmorin
