// The site account in the launcher's real window, as a player uses it: the
// demo account service on loopback (inside the test's own network namespace)
// and the launcher of this build, which trusts that service's authority.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e/real_window.h"

namespace valmorin::e2e {
namespace {

using AccountWindow = RealWindow;

TEST_F(AccountWindow, APlayerSignsInSeesTheirCharactersAndSignsOut) {
  if (!start_account_service()) {
    GTEST_SKIP() << "this build talks to a real account service (scripts/setup.sh makes a demo build)";
  }
  ChildProcess launcher = start_loaded("player_signs_in.js");

  // The page names each state once it is on screen and waits for Shift: the
  // picture is taken first.
  const std::pair<const char*, const char*> pictures[] = {
      {"form", "account-signed-out.png"}, {"refused", "account-error.png"}, {"signed-in", "account-signed-in.png"}};
  for (const auto& [step, picture] : pictures) {
    ASSERT_TRUE(launcher.wait_for_line(std::string("valmorin-test-step: ") + step, 60s)) << launcher.output();
    take_screenshot(picture);
    press_shift_in_main_window();
  }
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS signed in and out");
}

}  // namespace
}  // namespace valmorin::e2e
