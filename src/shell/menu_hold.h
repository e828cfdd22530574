#pragma once
// The menus, menu items and tray icons alive at once, whoever keeps them (the
// page, a menu that lists an item, a tray icon that shows a menu), are bounded
// in count as the images are; and a menu is bounded in the widgets showing it
// builds, nested menus included, since one item may sit in many menus and a
// submenu in many others. Main thread only.
#include <cstddef>
#include <memory>
#include <string>

#include "common/result.h"

namespace valmorin {

inline constexpr std::size_t MAX_HELD_MENUS = 4096;
// bench/widget_text_bench: a menu of this many items, each with the longest
// text allowed in its slowest form (many short lines), is built and drawn in
// about 30 ms of the main thread; 128 such items take 110 ms, and 1024
// one-letter items 200 ms.
inline constexpr std::size_t MAX_SHOWN_MENU_ITEMS = 32;

struct HeldMenus {
  std::size_t held = 0;
};

// One menu's, item's or tray icon's place in the count, given back when it goes.
class MenuHold {
 public:
  static Result<MenuHold> take(std::shared_ptr<HeldMenus> held);
  MenuHold(MenuHold&& other) noexcept;
  MenuHold& operator=(MenuHold&&) = delete;
  MenuHold(const MenuHold&) = delete;
  MenuHold& operator=(const MenuHold&) = delete;
  ~MenuHold();

 private:
  explicit MenuHold(std::shared_ptr<HeldMenus> held) : held_(std::move(held)) {}
  std::shared_ptr<HeldMenus> held_;
};

// The items showing `menu` builds, its submenus' items included, counted up
// to one past `most` (so the count stays cheap however large the menu).
// Menu is any type with a range `items` of pointers to Menu.
template <class Menu>
std::size_t shown_items(const Menu& menu, std::size_t most = MAX_SHOWN_MENU_ITEMS) {
  std::size_t count = 0;
  for (const auto& item : menu.items) {
    if (++count > most) return count;
    count += shown_items(*item, most - count);
    if (count > most) return count;
  }
  return count;
}

std::string shown_items_refusal();

// Refuses a menu whose showing would build more than MAX_SHOWN_MENU_ITEMS items.
template <class Menu>
Result<void> check_shown_items(const Menu& menu) {
  if (shown_items(menu) <= MAX_SHOWN_MENU_ITEMS) return {};
  return fail(shown_items_refusal());
}

}  // namespace valmorin
