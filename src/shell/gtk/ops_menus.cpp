/*
 * Implements the menu operations a page can call. Each one builds, edits, reads or shows
 * MenuResource trees that live in shell.resources under numeric handles. Handles are resolved
 * through menu_at, menu_holding_items and items_at, which turn a bad handle or a wrong kind into
 * an error before anything is changed. Edits to a tree end in changed, which calls
 * refresh_window_menu so the window's menu bar is rebuilt. Insertions are checked against the
 * shown-item bound and undone when they exceed it. Menus are reported back as [rid, id, kind name]
 * triples, or as [rid, id] pairs from handle_and_id.
 */
#include <algorithm>
#include <string>

#include "shell/gtk/menu_widgets.h"
#include "shell/gtk/page_resources.h"
#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

// Pairs each MenuKind with the name pages use for it. The same table is read in both directions:
// kind_name uses it for replies and menu_new uses it to parse the requested kind.
struct KindName {
  MenuKind kind;
  std::string_view name;
};

// The separator kind is spelled "Predefined" here, so menu_new checks the extra "item" argument
// when that name is given.
constexpr KindName KIND_NAMES[] = {
    {MenuKind::menu, "Menu"},  {MenuKind::submenu, "Submenu"}, {MenuKind::item, "MenuItem"},
    {MenuKind::check, "Check"}, {MenuKind::icon, "Icon"},      {MenuKind::separator, "Predefined"},
};

// Linear search of KIND_NAMES; a kind absent from the table is reported as "MenuItem".
std::string_view kind_name(MenuKind kind) {
  for (const KindName& k : KIND_NAMES) {
    if (k.kind == kind) return k.name;
  }
  return "MenuItem";
}

// Builds the [rid, id, kind name] triple that every item-returning operation replies with, for
// example [7, "quit", "MenuItem"].
nlohmann::ordered_json item_json(const MenuResource& item) {
  return nlohmann::ordered_json::array({item.rid, item.id, std::string(kind_name(item.kind))});
}

// Reads a resource handle from the given argument key, "rid" unless another is passed, and looks
// it up as a MenuResource. A missing argument or a failed lookup comes back as the error.
Result<std::shared_ptr<MenuResource>> menu_at(GtkShell::Impl& shell, const OperationArgs& args,
                                              std::string_view key = "rid") {
  auto rid = args.resource(key);
  if (!rid) return std::move(rid).take_error();
  return shell.resources.get<MenuResource>(*rid);
}

// Like menu_at, but also fails for kinds whose holds_items() is false, so callers may read and
// change the items list.
Result<std::shared_ptr<MenuResource>> menu_holding_items(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return menu;
  if (!(*menu)->holds_items()) return fail("Cet élément de menu ne contient pas d’éléments.");
  return menu;
}

// Resolves every handle in the "items" argument in order. The first bad handle or any top-level
// menu aborts the whole list, so callers never get a partial result.
Result<std::vector<std::shared_ptr<MenuResource>>> items_at(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rids = args.resources("items");
  if (!rids) return std::move(rids).take_error();
  std::vector<std::shared_ptr<MenuResource>> items;
  for (ResourceId rid : *rids) {
    auto item = shell.resources.get<MenuResource>(rid);
    if (!item) return std::move(item).take_error();
    if ((*item)->kind == MenuKind::menu) return fail("Un menu ne peut pas être un élément d’un autre menu.");
    items.push_back(std::move(*item));
  }
  return items;
}

// A submenu that would end up inside itself is refused.
bool contains(const MenuResource& menu, const MenuResource* wanted) {
  // Depth-first search that is true when wanted is menu itself or sits anywhere below it.
  // place_items asks it of each incoming item with the target menu as wanted, so putting submenu A
  // into B fails when B already lies inside A.
  if (&menu == wanted) return true;
  return std::any_of(menu.items.begin(), menu.items.end(),
                     [wanted](const auto& item) { return contains(*item, wanted); });
}

// "Ctrl+Shift+Q" or GTK's own "<Control><Shift>q".
Result<std::string> gtk_accelerator(const std::string& text) {
  // Text holding '<', or holding no '+' at all such as "F5", goes to GTK unchanged. Otherwise
  // every '+'-separated part except the last must name a modifier, and the last part is kept as
  // the key. Example: "Ctrl+Shift+Q" maps "Ctrl" and "Shift" to "<Control><Shift>", then appends
  // "Q", giving "<Control><Shift>Q".
  std::string gtk_text;
  if (text.find('<') != std::string::npos || text.find('+') == std::string::npos) {
    gtk_text = text;
  } else {
    std::size_t start = 0;
    while (true) {
      const std::size_t plus = text.find('+', start);
      const std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      if (plus == std::string::npos) {
        gtk_text += part;
        break;
      }
      // Modifier names are matched case-insensitively. An empty part, as in "Ctrl++", matches no
      // modifier and fails.
      GCharPtr lower(g_ascii_strdown(part.c_str(), -1));
      const std::string modifier = lower.get();
      if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" || modifier == "commandorcontrol") {
        gtk_text += "<Control>";
      } else if (modifier == "shift") {
        gtk_text += "<Shift>";
      } else if (modifier == "alt" || modifier == "option") {
        gtk_text += "<Alt>";
      } else if (modifier == "super" || modifier == "meta" || modifier == "cmd" || modifier == "command") {
        gtk_text += "<Super>";
      } else {
        return fail("Raccourci invalide : " + text);
      }
      start = plus + 1;
    }
  }
  // gtk_accelerator_parse yields key 0 when it cannot read the text. That is the final check, so
  // an unknown key name is refused as well as a bad modifier.
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(gtk_text.c_str(), &key, &modifiers);
  if (key == 0) return fail("Raccourci invalide : " + text);
  return gtk_text;
}

// Shared tail of every operation that changes a shown tree: it rebuilds the window menu, then
// answers null.
OperationAnswer changed(GtkShell::Impl& shell) {
  refresh_window_menu(shell);
  return nlohmann::ordered_json(nullptr);
}

// Creates and registers a menu resource. MenuHold::take is asked first, and its failure stops
// creation before shell.next_menu_id is advanced. An empty id becomes "menu-N" from that counter,
// which tray_new also draws from.
Result<std::shared_ptr<MenuResource>> make_menu(GtkShell::Impl& shell, MenuKind kind, std::string id,
                                                std::string text) {
  auto hold = MenuHold::take(shell.held_menus);
  if (!hold) return std::move(hold).take_error();
  auto menu = std::make_shared<MenuResource>(std::move(*hold));
  menu->kind = kind;
  menu->id = id.empty() ? "menu-" + std::to_string(shell.next_menu_id++) : std::move(id);
  menu->text = std::move(text);
  menu->rid = shell.resources.add(menu);
  return menu;
}

// Inserts the "items" handles as one block at position, or at the end when position is empty. A
// position past the end is clamped, so 10 on a three-item list appends at index 3. If any item
// contains the target menu, the whole call is refused before the list is touched.
OperationAnswer place_items(GtkShell::Impl& shell, const OperationArgs& args, std::optional<std::size_t> position) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto items = items_at(shell, args);
  if (!items) return std::move(items).take_error();
  for (const auto& item : *items) {
    if (contains(*item, menu->get())) return fail("Un sous-menu ne peut pas se contenir lui-même.");
  }
  auto& list = (*menu)->items;
  const std::size_t at = std::min(position.value_or(list.size()), list.size());
  const auto first = list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
  // The menu and every shown menu that holds it must stay within the bound.
  auto fits = check_shown_items(**menu);
  if (fits) fits = check_shown_menus(shell);
  if (!fits) {
    // first points at the first inserted element and the block is items->size() long. Erasing that
    // range therefore restores the list exactly as it was before the insert.
    list.erase(first, first + static_cast<std::ptrdiff_t>(items->size()));
    return std::move(fits).take_error();
  }
  return changed(shell);
}

}  // namespace

// Every argument is parsed and checked before make_menu runs, so a bad argument registers nothing.
// The kind must match a name in KIND_NAMES exactly, including case.
OperationAnswer menu_new(GtkShell::Impl& shell, const OperationArgs& args) {
  auto kind_text = args.text("kind");
  if (!kind_text) return std::move(kind_text).take_error();
  auto id = args.optional_text("id");
  if (!id) return std::move(id).take_error();
  auto text = args.optional_text("text");
  if (!text) return std::move(text).take_error();
  auto enabled = args.optional_boolean("enabled");
  if (!enabled) return std::move(enabled).take_error();
  auto checked = args.optional_boolean("checked");
  if (!checked) return std::move(checked).take_error();
  auto accelerator = args.optional_text("accelerator");
  if (!accelerator) return std::move(accelerator).take_error();
  auto icon = args.optional_resource("icon");
  if (!icon) return std::move(icon).take_error();

  const auto found = std::find_if(std::begin(KIND_NAMES), std::end(KIND_NAMES),
                                  [&](const KindName& k) { return k.name == *kind_text; });
  if (found == std::end(KIND_NAMES)) return fail("Sorte de menu inconnue : " + *kind_text);
  // Only a plain separator exists. "item" may be absent or "Separator"; any other predefined name
  // fails.
  if (found->kind == MenuKind::separator) {
    auto item = args.optional_text("item");
    if (!item) return std::move(item).take_error();
    if (item->value_or("Separator") != "Separator") {
      return fail("Élément de menu prédéfini non pris en charge : " + item->value_or(""));
    }
  }
  std::string gtk_accel;
  if (*accelerator) {
    auto parsed = gtk_accelerator(**accelerator);
    if (!parsed) return std::move(parsed).take_error();
    gtk_accel = *parsed;
  }
  std::shared_ptr<ImageResource> image;
  if (*icon) {
    auto held = shell.resources.get<ImageResource>(**icon);
    if (!held) return std::move(held).take_error();
    image = *held;
  }
  // Items are read only when "items" is present and not null. The listing is checked against the
  // shown bound by itself, through a local type exposing just the list, since no menu exists yet.
  std::vector<std::shared_ptr<MenuResource>> items;
  if (!args.value("items").is_null()) {
    auto listed = items_at(shell, args);
    if (!listed) return std::move(listed).take_error();
    items = std::move(*listed);
    struct Listing {
      const std::vector<std::shared_ptr<MenuResource>>& items;
    };
    if (auto fits = check_shown_items(Listing{items}); !fits) return std::move(fits).take_error();
  }
  auto made = make_menu(shell, found->kind, id->value_or(""), text->value_or(""));
  if (!made) return std::move(made).take_error();
  auto& menu = *made;
  // Defaults are enabled true, checked false, no accelerator and no icon. These fields are set on
  // every kind, even kinds that never use them.
  menu->enabled = enabled->value_or(true);
  menu->checked = checked->value_or(false);
  menu->accelerator = gtk_accel;
  menu->icon = image;
  // A kind that holds no items, such as "MenuItem", discards the parsed listing without error.
  if (menu->holds_items()) menu->items = std::move(items);
  return handle_and_id(menu->rid, menu->id);
}

OperationAnswer menu_append(GtkShell::Impl& shell, const OperationArgs& args) {
  return place_items(shell, args, std::nullopt);
}

OperationAnswer menu_prepend(GtkShell::Impl& shell, const OperationArgs& args) { return place_items(shell, args, 0); }

// "position" is read with args.count, and place_items clamps it to the list length.
OperationAnswer menu_insert(GtkShell::Impl& shell, const OperationArgs& args) {
  auto position = args.count("position");
  if (!position) return std::move(position).take_error();
  return place_items(shell, args, *position);
}

// Removes only the first occurrence of the item from this menu's direct list. The item resource
// itself stays registered and can be placed again.
OperationAnswer menu_remove(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto item = menu_at(shell, args, "item");
  if (!item) return std::move(item).take_error();
  auto& list = (*menu)->items;
  const auto at = std::find(list.begin(), list.end(), *item);
  if (at == list.end()) return fail("Cet élément n’est pas dans ce menu.");
  list.erase(at);
  return changed(shell);
}

// A position at or past the end is not an error and answers null. Otherwise the removed item's
// triple is returned.
OperationAnswer menu_remove_at(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto position = args.count("position");
  if (!position) return std::move(position).take_error();
  auto& list = (*menu)->items;
  if (*position >= list.size()) return nlohmann::ordered_json(nullptr);
  // Copying the shared_ptr before erase keeps the item alive for item_json, even if the list held
  // its last reference.
  const auto removed = list[*position];
  list.erase(list.begin() + *position);
  refresh_window_menu(shell);
  return item_json(*removed);
}

// Lists direct children only, in order, as triples; a nested submenu appears as one entry.
OperationAnswer menu_items(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : (*menu)->items) out.push_back(item_json(*item));
  return out;
}

// Searches direct children only and returns the first whose id matches. No match answers null, not
// an error.
OperationAnswer menu_get(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto id = args.text("id");
  if (!id) return std::move(id).take_error();
  for (const auto& item : (*menu)->items) {
    if (item->id == *id) return item_json(*item);
  }
  return nlohmann::ordered_json(nullptr);
}

// Builds a fresh popup from the menu on each call, attaches it to the window and destroys it once
// it closes.
OperationAnswer menu_popup(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  if (shell.window_widget == nullptr) return fail("Fenêtre introuvable : " + std::string(shell.record->label));
  if (auto fits = check_shown_items(**menu); !fits) return std::move(fits).take_error();
  GtkWidget* popup = GTK_WIDGET(build_popup_menu(shell, **menu));
  gtk_menu_attach_to_widget(GTK_MENU(popup), shell.window_widget, nullptr);
  destroy_when_closed(GTK_MENU(popup));
  // At the given point of the window ({x, y} logical), else under the pointer.
  const nlohmann::json& at = args.value("at");
  // A 1×1 rectangle anchors the menu's top-left corner at one point. Coordinates are truncated
  // toward zero, so an x of 12.9 becomes 12.
  GdkRectangle rect{0, 0, 1, 1};
  if (at.is_object() && at.contains("x") && at["x"].is_number() && at.contains("y") && at["y"].is_number()) {
    rect.x = static_cast<int>(at["x"].get<double>());
    rect.y = static_cast<int>(at["y"].get<double>());
  } else {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(shell.window_widget)));
    // Without a pointer device the rectangle stays at 0,0, the window's top-left corner.
    if (pointer != nullptr) {
      gdk_window_get_device_position(gtk_widget_get_window(shell.window_widget), pointer, &rect.x, &rect.y, nullptr);
    }
  }
  gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(shell.window_widget), &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return nlohmann::ordered_json(nullptr);
}

// Builds a top menu holding a submenu named after the package, which in turn holds a "Quitter"
// item bound to Ctrl+Q with closes_window set. It returns the top menu's handle but does not make
// it the window menu; that takes a separate call.
OperationAnswer menu_create_default(GtkShell::Impl& shell, const OperationArgs&) {
  auto quit = make_menu(shell, MenuKind::item, "quit", "Quitter");
  if (!quit) return std::move(quit).take_error();
  (*quit)->accelerator = "<Control>q";
  (*quit)->closes_window = true;
  auto application = make_menu(shell, MenuKind::submenu, "", std::string(shell.context.package.name));
  if (!application) return std::move(application).take_error();
  (*application)->items.push_back(*quit);
  auto menu = make_menu(shell, MenuKind::menu, "", "");
  if (!menu) return std::move(menu).take_error();
  (*menu)->items.push_back(*application);
  return handle_and_id((*menu)->rid, (*menu)->id);
}

OperationAnswer menu_set_as_app_menu(GtkShell::Impl& shell, const OperationArgs& args) {
  // Without an application menu bar of its own, the application's menu is
  // the menu bar of its one window.
  return menu_set_as_window_menu(shell, args);
}

// Only a top-level kind menu that passes the shown bound is accepted. The previous window menu is
// swapped out and returned as a triple, or null when there was none.
OperationAnswer menu_set_as_window_menu(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_holding_items(shell, args);
  if (!menu) return std::move(menu).take_error();
  if ((*menu)->kind != MenuKind::menu) return fail("Seul un menu peut devenir la barre de menus.");
  if (auto fits = check_shown_items(**menu); !fits) return std::move(fits).take_error();
  auto previous = std::exchange(shell.window_menu, *menu);
  refresh_window_menu(shell);
  return previous ? item_json(*previous) : nlohmann::ordered_json(nullptr);
}

OperationAnswer menu_text(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  return nlohmann::ordered_json((*menu)->text);
}

// Any kind may have its text set, and the bar is rebuilt afterwards.
OperationAnswer menu_set_text(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto text = args.text("text");
  if (!text) return std::move(text).take_error();
  (*menu)->text = *text;
  return changed(shell);
}

OperationAnswer menu_is_enabled(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  return nlohmann::ordered_json((*menu)->enabled);
}

OperationAnswer menu_set_enabled(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto enabled = args.boolean("enabled");
  if (!enabled) return std::move(enabled).take_error();
  (*menu)->enabled = *enabled;
  return changed(shell);
}

// An absent "accelerator" clears the shortcut. A present one must pass gtk_accelerator and is
// stored in GTK's "<Control>q" form.
OperationAnswer menu_set_accelerator(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto accelerator = args.optional_text("accelerator");
  if (!accelerator) return std::move(accelerator).take_error();
  std::string gtk_accel;
  if (*accelerator) {
    auto parsed = gtk_accelerator(**accelerator);
    if (!parsed) return std::move(parsed).take_error();
    gtk_accel = *parsed;
  }
  (*menu)->accelerator = gtk_accel;
  return changed(shell);
}

OperationAnswer menu_set_as_platform_submenu(GtkShell::Impl& shell, const OperationArgs& args) {
  // The "Window" and "Help" menus are a notion of one desktop only: here a
  // submenu stays where it is.
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  // Only validates the handle and that it is a submenu; nothing is changed or rebuilt.
  if ((*menu)->kind != MenuKind::submenu) return fail("Seul un sous-menu peut tenir ce rôle.");
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer menu_is_checked(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  // Reading checked works only on check items, even though menu_new gives every kind a checked
  // field.
  if ((*menu)->kind != MenuKind::check) return fail("Cet élément n’est pas une case à cocher.");
  return nlohmann::ordered_json((*menu)->checked);
}

OperationAnswer menu_set_checked(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto checked = args.boolean("checked");
  if (!checked) return std::move(checked).take_error();
  // The boolean is parsed before the kind is checked, so a missing "checked" is reported ahead of
  // a wrong kind.
  if ((*menu)->kind != MenuKind::check) return fail("Cet élément n’est pas une case à cocher.");
  (*menu)->checked = *checked;
  return changed(shell);
}

OperationAnswer menu_set_icon(GtkShell::Impl& shell, const OperationArgs& args) {
  auto menu = menu_at(shell, args);
  if (!menu) return std::move(menu).take_error();
  auto icon = args.optional_resource("icon");
  if (!icon) return std::move(icon).take_error();
  // Only icon items take an icon, and an absent "icon" clears it. The ImageResource is held by
  // shared_ptr, so it lives as long as the menu refers to it.
  if ((*menu)->kind != MenuKind::icon) return fail("Cet élément n’a pas d’icône.");
  std::shared_ptr<ImageResource> image;
  if (*icon) {
    auto held = shell.resources.get<ImageResource>(**icon);
    if (!held) return std::move(held).take_error();
    image = *held;
  }
  (*menu)->icon = image;
  return changed(shell);
}

// The [rid, id] pair returned by menu_new, menu_create_default and tray_new.
nlohmann::ordered_json handle_and_id(ResourceId rid, const std::string& id) {
  return nlohmann::ordered_json::array({rid, id});
}


}  // namespace valmorin
