/*
 * Checks which operations the page's main window may ask for. is_granted and check_granted must
 * agree, only the label main on its own origin is granted, and the grant table holds 98 distinct
 * operations, all of them granted.
 */
#include "config/page_grants.h"

#include <gtest/gtest.h>

#include <set>

namespace valmorin {
namespace {

TEST(PageGrants, MainWindowMayUseItsActionsButNotMoveResizeRetitleOrHide) {
  struct Case {
    const char* operation;
    bool granted;
  };
  // Names must match exactly: a trailing space, a different letter case or an empty name is
  // refused.
  const Case cases[] = {
      {"window.minimize", true},       {"window.close", true},          {"window.start_dragging", true},
      {"window.toggle_maximize", true}, {"window.is_maximized", true},  {"dialog.open", true},
      {"dialog.message", true},        {"event.listen", true},          {"event.unlisten", true},
      {"window.set_position", false},  {"window.set_size", false},      {"window.set_title", false},
      {"window.hide", false},          {"window.maximize", false},      {"window.set_fullscreen", false},
      {"window.destroy", false},       {"shell.open", false},           {"", false},
      {"window.minimize ", false},     {"Window.Minimize", false},      {"status", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(is_granted("main", true, c.operation), c.granted);
    Result<void> checked = check_granted("main", true, c.operation);
    EXPECT_EQ(checked.ok(), c.granted);
    if (!c.granted) {
      // A refusal names the operation after a fixed French message.
      EXPECT_EQ(checked.error(), std::string("opération refusée par le launcher : ") + c.operation);
    }
  }
}

TEST(PageGrants, OnlyTheMainWindowOnItsOwnOriginIsGranted) {
  EXPECT_TRUE(is_granted("main", true, "window.minimize"));
  // With the origin flag false, even an operation from the table is refused.
  EXPECT_FALSE(is_granted("main", false, "window.minimize"));
  EXPECT_FALSE(is_granted("other", true, "window.minimize"));
  EXPECT_FALSE(is_granted("", true, "window.close"));
  EXPECT_FALSE(is_granted("Main", true, "window.close"));
}

TEST(PageGrants, TableHoldsNinetyEightDistinctOperations) {
  std::set<std::string_view> operations;
  std::size_t count = 0;
  for (const GrantArea& area : page_grants()) {
    EXPECT_FALSE(area.operations.empty()) << area.area;
    for (std::string_view op : area.operations) {
      ++count;
      operations.insert(op);
      EXPECT_TRUE(is_granted("main", true, op)) << op;
    }
  }
  EXPECT_EQ(count, 98u);
  // Equal counts mean that no operation appears twice, whether within one area or across areas.
  EXPECT_EQ(operations.size(), count);
}

}  // namespace
}  // namespace valmorin
