/*
 * Keeps the menus, items and tray icons held against one shared count. take adds one or refuses at
 * MAX_HELD_MENUS. The destructor takes the one away again, except in a moved-from hold.
 */
#include "shell/menu_hold.h"

#include <string>
#include <utility>

namespace valmorin {

Result<MenuHold> MenuHold::take(std::shared_ptr<HeldMenus> held) {
  if (held->held >= MAX_HELD_MENUS) {
    return fail("Trop de menus, d’éléments de menu et d’icônes de zone de notification ouverts : " +
                std::to_string(MAX_HELD_MENUS) + " au plus en tout ; libérez-en d’abord");
  }
  ++held->held;
  return MenuHold(std::move(held));
}

MenuHold::MenuHold(MenuHold&& other) noexcept : held_(std::move(other.held_)) {}

MenuHold::~MenuHold() {
  if (held_) --held_->held;
}

// The refusal text for a menu whose showing would build more than MAX_SHOWN_MENU_ITEMS items.
std::string shown_items_refusal() {
  return "Menu trop grand : " + std::to_string(MAX_SHOWN_MENU_ITEMS) + " éléments au plus, sous-menus compris";
}

}  // namespace valmorin
