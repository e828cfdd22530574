/*
 * Checks two bounds. MenuHold::take refuses once MAX_HELD_MENUS holds share one HeldMenus tally,
 * and gives room back when a hold is destroyed. check_shown_items refuses a menu whose items,
 * counted with every submenu's items each time that submenu is listed, exceed
 * MAX_SHOWN_MENU_ITEMS. Node trees built from shared_ptr let one child be listed many times, so a
 * small tree can describe a huge shown menu.
 */
#include "shell/menu_hold.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace valmorin {
namespace {

const char* const TOO_MANY_MENUS =
    "Trop de menus, d’éléments de menu et d’icônes de zone de notification ouverts : 4096 au plus en tout ; "
    "libérez-en d’abord";
const char* const MENU_TOO_LARGE = "Menu trop grand : 32 éléments au plus, sous-menus compris";

TEST(MenuHold, TheMenusHeldAreBoundedInCountAndWhatGoesIsGivenBack) {
  auto held = std::make_shared<HeldMenus>();
  std::vector<MenuHold> holds;
  for (std::size_t i = 0; i < MAX_HELD_MENUS; ++i) {
    auto hold = MenuHold::take(held);
    ASSERT_TRUE(hold.ok()) << i << ": " << hold.error();
    holds.push_back(std::move(*hold));
  }
  auto refused = MenuHold::take(held);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), TOO_MANY_MENUS);
  // A moved hold counts once; the last one gone, its room comes back.
  std::vector<MenuHold> moved;
  // Moving the last hold into another vector must not free its room: take still fails until the
  // moved hold itself is destroyed.
  moved.push_back(std::move(holds.back()));
  holds.pop_back();
  EXPECT_FALSE(MenuHold::take(held).ok());
  moved.clear();
  auto after = MenuHold::take(held);
  EXPECT_TRUE(after.ok()) << after.error();
}

// A menu tree whose items are shared pointers, so one node can sit under several parents or be
// listed twice in one.
struct Node {
  std::vector<std::shared_ptr<Node>> items;
};

std::shared_ptr<Node> menu_of(std::vector<std::shared_ptr<Node>> items) {
  auto node = std::make_shared<Node>();
  node->items = std::move(items);
  return node;
}

std::vector<std::shared_ptr<Node>> leaves(std::size_t count) {
  std::vector<std::shared_ptr<Node>> items;
  const auto leaf = std::make_shared<Node>();
  for (std::size_t i = 0; i < count; ++i) items.push_back(leaf);  // one item listed many times
  return items;
}

// twice(m) shows two entries plus m's items two times: 2 + 2n.
std::shared_ptr<Node> twice(const std::shared_ptr<Node>& submenu) { return menu_of({submenu, submenu}); }

// A submenu listing the one below twice, `depth` times: about 2^(depth+2)
// items shown from a few dozen resources.
std::shared_ptr<Node> doubling(int depth) {
  auto node = menu_of(leaves(2));
  for (int i = 0; i < depth; ++i) node = twice(node);
  return node;
}

TEST(MenuHold, AShownMenuIsBoundedInItemsWithItsSubmenusHoweverItsItemsAreShared) {
  struct Case {
    const char* what;
    std::shared_ptr<Node> menu;
    bool fits;
  };
  // From the two leaves, n → 2 + 2n gives 6, 14, 30 and then 62, against the 32 items the refusal
  // text states. A menu with one submenu counts 1 + 31 = 32. Listing a submenu of 16 leaves twice
  // gives 2 + 2 * 16 = 34. doubling(60) reaches 2^62 - 2 items over 62 nodes, so a count that
  // visited each shown item would not finish.
  const Case cases[] = {
      {"as many items as allowed", menu_of(leaves(MAX_SHOWN_MENU_ITEMS)), true},
      {"one more", menu_of(leaves(MAX_SHOWN_MENU_ITEMS + 1)), false},
      {"a submenu's items count with it", menu_of({menu_of(leaves(MAX_SHOWN_MENU_ITEMS - 1))}), true},
      {"and one more of them", menu_of({menu_of(leaves(MAX_SHOWN_MENU_ITEMS))}), false},
      {"one submenu listed twice counts twice", twice(menu_of(leaves(MAX_SHOWN_MENU_ITEMS / 2))), false},
      {"a doubling chain of 30 items and its submenus", doubling(3), true},
      {"a doubling chain of 62 items and its submenus", doubling(4), false},
      {"a doubling chain of 2^60 items", doubling(60), false},
  };
  for (const Case& c : cases) {
    auto fits = check_shown_items(*c.menu);
    EXPECT_EQ(fits.ok(), c.fits) << c.what << ": " << shown_items(*c.menu);
    // The error text is checked only when both the case and the result refuse; a wrongly accepted
    // case already fails on the line above.
    if (!c.fits && !fits.ok()) {
      EXPECT_EQ(fits.error(), MENU_TOO_LARGE) << c.what;
    }
  }
}

}  // namespace
}  // namespace valmorin
