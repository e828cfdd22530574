// The dialogs of the real window answer the keyboard as a player presses it:
// real key presses under a compositing window manager, as on a desktop.
#include <gtest/gtest.h>

#include <string>

#include "e2e/managed_window.h"

namespace valmorin::e2e {
namespace {

using DialogKeys = ManagedWindow;

TEST_F(DialogKeys, EscapeClosesTheTopmostDialogAndGivesTheFocusBackToItsButton) {
  ChildProcess launcher = start_loaded("escape_closes_dialogs.js");
  for (const char* step : {"welcome", "settings", "account", "stacked", "last"}) {
    ASSERT_TRUE(launcher.wait_for_line(std::string("valmorin-test-step: ") + step, 60s)) << launcher.output();
    press_in_main_window("Escape");
  }
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS five dialogs closed by Escape");
}

}  // namespace
}  // namespace valmorin::e2e
