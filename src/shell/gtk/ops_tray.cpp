/*
 * Exposes GTK 3 status icons to pages as TrayResource handles. Each tray is owned through
 * shell.resources, while shell.trays keeps only weak references keyed by handle for lookups by id.
 * Signal handlers get a TrayCallbackData holding the shell and the handle, and they look the tray
 * up again on every signal, so a released tray is ignored. A left click either opens the tray's
 * menu or emits "tray:click" to the page, while the popup-menu signal always opens the menu.
 */
#include <string>

#include "shell/gtk/menu_widgets.h"
#include "shell/gtk/page_resources.h"
#include "shell/gtk/shell_operations.h"

// GTK 3's only tray icon is its status icon, deprecated in favour of desktop
// extensions that a plain GTK program cannot rely on; it is kept here.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace valmorin {

// Hides the icon before dropping the reference, so it leaves the panel when the tray is destroyed.
void StatusIconUnref::operator()(GtkStatusIcon* icon) const {
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

TrayResource::~TrayResource() = default;

namespace {

Result<std::shared_ptr<TrayResource>> tray_at(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rid = args.resource("rid");
  if (!rid) return std::move(rid).take_error();
  return shell.resources.get<TrayResource>(*rid);
}

// Scans the weak map and skips expired entries, so a released tray never blocks its old id. The
// first live match wins.
std::shared_ptr<TrayResource> tray_by_id(GtkShell::Impl& shell, const std::string& id) {
  for (const auto& [rid, held] : shell.trays) {
    if (auto tray = held.lock(); tray && tray->id == id) return tray;
  }
  return nullptr;
}

// A tray without a menu shows nothing. Otherwise a fresh popup is built at the pointer and
// destroyed once it closes.
void pop_up(GtkShell::Impl& shell, TrayResource& tray) {
  if (!tray.menu) return;
  GtkMenu* menu = build_popup_menu(shell, *tray.menu);
  destroy_when_closed(menu);
  gtk_menu_popup_at_pointer(menu, nullptr);
}

struct TrayCallbackData {
  GtkShell::Impl* shell;
  ResourceId rid;
};

// Resolves the stored handle afresh and gives null once the tray has been released, so callbacks
// never touch a freed tray.
TrayResource* live_tray(gpointer data) {
  auto* callback = static_cast<TrayCallbackData*>(data);
  auto tray = callback->shell->resources.get<TrayResource>(callback->rid);
  return tray ? tray->get() : nullptr;
}

// On a left click, opens the menu when menu_on_left_click is set. Otherwise it sends "tray:click"
// with a JSON body such as {"id":"tray-3"}.
void on_activate(GtkStatusIcon*, gpointer data) {
  auto* callback = static_cast<TrayCallbackData*>(data);
  if (TrayResource* tray = live_tray(data); tray != nullptr) {
    if (tray->menu_on_left_click) {
      pop_up(*callback->shell, *tray);
    } else {
      callback->shell->owner->emit("tray:click", nlohmann::json{{"id", tray->id}}.dump());
    }
  }
}

// Button and time are ignored. The menu opens whenever one is set, regardless of
// menu_on_left_click.
void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* callback = static_cast<TrayCallbackData*>(data);
  if (TrayResource* tray = live_tray(data); tray != nullptr) pop_up(*callback->shell, *tray);
}

Result<void> set_icon(GtkShell::Impl& shell, TrayResource& tray, std::optional<ResourceId> icon) {
  // With no handle, clears the picture and drops the held image.
  if (!icon) {
    gtk_status_icon_set_from_pixbuf(tray.icon.get(), nullptr);
    tray.image.reset();
    return {};
  }
  auto image = shell.resources.get<ImageResource>(*icon);
  if (!image) return std::move(image).take_error();
  gtk_status_icon_set_from_pixbuf(tray.icon.get(), (*image)->pixbuf.get());
  // The tray keeps the ImageResource, so the pixbuf it shows stays alive.
  tray.image = *image;
  return {};
}

Result<void> set_menu(GtkShell::Impl& shell, TrayResource& tray, std::optional<ResourceId> menu) {
  if (!menu) {
    tray.menu.reset();
    return {};
  }
  auto held = shell.resources.get<MenuResource>(*menu);
  if (!held) return std::move(held).take_error();
  // Same rules as for a window menu: the menu must hold items and pass the shown bound before it
  // is attached.
  if (!(*held)->holds_items()) return fail("Cet élément de menu ne contient pas d’éléments.");
  if (auto fits = check_shown_items(**held); !fits) return fits;
  tray.menu = *held;
  return {};
}

OperationAnswer done(Result<void> outcome) {
  if (!outcome) return std::move(outcome).take_error();
  return nlohmann::ordered_json(nullptr);
}

}  // namespace

OperationAnswer tray_new(GtkShell::Impl& shell, const OperationArgs& args) {
  auto id = args.optional_text("id");
  if (!id) return std::move(id).take_error();
  auto icon = args.optional_resource("icon");
  if (!icon) return std::move(icon).take_error();
  auto menu = args.optional_resource("menu");
  if (!menu) return std::move(menu).take_error();
  auto tooltip = args.optional_text("tooltip");
  if (!tooltip) return std::move(tooltip).take_error();
  auto title = args.optional_text("title");
  if (!title) return std::move(title).take_error();
  auto on_left = args.optional_boolean("showMenuOnLeftClick");
  if (!on_left) return std::move(on_left).take_error();
  // Default ids share shell.next_menu_id with make_menu's "menu-N" ids, so "tray-N" numbers skip
  // values used by menus. An id held by a live tray is refused.
  const std::string wanted = id->value_or("tray-" + std::to_string(shell.next_menu_id++));
  if (tray_by_id(shell, wanted)) return fail("Une icône de zone de notification porte déjà l’identifiant " + wanted);

  auto hold = MenuHold::take(shell.held_menus);
  if (!hold) return std::move(hold).take_error();
  auto tray = std::make_shared<TrayResource>(std::move(*hold));
  tray->id = wanted;
  tray->icon.reset(gtk_status_icon_new());
  tray->menu_on_left_click = on_left->value_or(true);
  // Nothing is registered until both setters succeed, so a failure here frees the new tray
  // together with its local shared_ptr.
  if (auto set = set_icon(shell, *tray, *icon); !set) return std::move(set).take_error();
  if (auto set = set_menu(shell, *tray, *menu); !set) return std::move(set).take_error();
  if (*tooltip) gtk_status_icon_set_tooltip_text(tray->icon.get(), (*tooltip)->c_str());
  if (*title) gtk_status_icon_set_title(tray->icon.get(), (*title)->c_str());

  // Registration must come before the signal hookups, since the callback data carries the new
  // handle.
  const ResourceId rid = shell.resources.add(tray);
  shell.trays[rid] = tray;
  auto* callback = new TrayCallbackData{&shell, rid};
  // Both signals share one callback record. Only the activate connection owns it and deletes it
  // when that connection is destroyed.
  g_signal_connect_data(tray->icon.get(), "activate", G_CALLBACK(on_activate), callback,
                        [](gpointer data, GClosure*) { delete static_cast<TrayCallbackData*>(data); },
                        GConnectFlags{});
  g_signal_connect(tray->icon.get(), "popup-menu", G_CALLBACK(on_popup_menu), callback);
  gtk_status_icon_set_visible(tray->icon.get(), TRUE);
  return handle_and_id(rid, tray->id);
}

OperationAnswer tray_get_by_id(GtkShell::Impl& shell, const OperationArgs& args) {
  auto id = args.text("id");
  if (!id) return std::move(id).take_error();
  for (const auto& [rid, held] : shell.trays) {
    if (auto tray = held.lock(); tray && tray->id == *id) return nlohmann::ordered_json(rid);
  }
  return nlohmann::ordered_json(nullptr);
}

// Drops this loop's strong reference before erasing and releasing, so no reference from here
// outlives the release. The loop returns at once because erase ends the iteration's validity.
OperationAnswer tray_remove_by_id(GtkShell::Impl& shell, const OperationArgs& args) {
  auto id = args.text("id");
  if (!id) return std::move(id).take_error();
  for (const auto& [rid, held] : shell.trays) {
    auto tray = held.lock();
    if (!tray || tray->id != *id) continue;
    const ResourceId removed = rid;
    tray.reset();
    shell.trays.erase(removed);
    (void)shell.resources.release(removed);
    return nlohmann::ordered_json(true);
  }
  // Answers false, not an error, when no live tray has the id.
  return nlohmann::ordered_json(false);
}

OperationAnswer tray_set_icon(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto icon = args.optional_resource("icon");
  if (!icon) return std::move(icon).take_error();
  return done(set_icon(shell, **tray, *icon));
}

OperationAnswer tray_set_menu(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto menu = args.optional_resource("menu");
  if (!menu) return std::move(menu).take_error();
  return done(set_menu(shell, **tray, *menu));
}

OperationAnswer tray_set_tooltip(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto tooltip = args.optional_text("tooltip");
  if (!tooltip) return std::move(tooltip).take_error();
  // A missing tooltip clears it by passing null to GTK, whereas a missing title is set as the
  // empty string.
  gtk_status_icon_set_tooltip_text((*tray)->icon.get(), *tooltip ? (*tooltip)->c_str() : nullptr);
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer tray_set_title(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto title = args.optional_text("title");
  if (!title) return std::move(title).take_error();
  gtk_status_icon_set_title((*tray)->icon.get(), *title ? (*title)->c_str() : "");
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer tray_set_visible(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto visible = args.boolean("visible");
  if (!visible) return std::move(visible).take_error();
  gtk_status_icon_set_visible((*tray)->icon.get(), *visible ? TRUE : FALSE);
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer tray_set_temp_dir_path(GtkShell::Impl& shell, const OperationArgs& args) {
  // The status icon takes its picture from memory: the folder is kept, not used.
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto path = args.optional_path("path");
  if (!path) return std::move(path).take_error();
  (*tray)->temp_folder = path->value_or("");
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer tray_set_platform_only(GtkShell::Impl& shell, const OperationArgs& args) {
  // A template icon is a notion of one desktop only; nothing changes here.
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer tray_set_show_menu_on_left_click(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto on_left = args.boolean("onLeft");
  if (!on_left) return std::move(on_left).take_error();
  (*tray)->menu_on_left_click = *on_left;
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer tray_set_id(GtkShell::Impl& shell, const OperationArgs& args) {
  auto tray = tray_at(shell, args);
  if (!tray) return std::move(tray).take_error();
  auto id = args.text("id");
  if (!id) return std::move(id).take_error();
  // Setting the tray's own current id again is allowed; only another live tray holding that id
  // fails.
  if (auto other = tray_by_id(shell, *id); other && other != *tray) {
    return fail("Une icône de zone de notification porte déjà l’identifiant " + *id);
  }
  (*tray)->id = *id;
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin

G_GNUC_END_IGNORE_DEPRECATIONS
