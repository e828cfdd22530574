// The two game sessions in the launcher's real window, as a player runs them:
// the demo game of the source tree served as a release, the demo account
// service on loopback, and the page driven through its own elements. The
// test watches the demo game's processes by their command line, which holds
// the install folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "e2e/real_window.h"
#include "support/child_processes.h"

namespace valmorin::e2e {
namespace {

class TwinWindow : public RealWindow {
 protected:
  // The demo game's processes, once they are as many as expected (a client
  // ends within its shutdown grace, a prewarmed one starts after the page's
  // own requests); the last list seen otherwise.
  std::vector<int> game_processes(std::size_t expected) const {
    std::vector<int> found = test::processes_mentioning(install_.string());
    for (int i = 0; i < 600 && found.size() != expected; ++i) {
      std::this_thread::sleep_for(100ms);
      found = test::processes_mentioning(install_.string());
    }
    return found;
  }

  static bool reached(ChildProcess& launcher, const std::string& step) {
    return launcher.wait_for_line("valmorin-test-step: " + step, 120s).has_value();
  }

  std::filesystem::path install_ = home_.path() / ".local/share/Valmorin";
};

TEST_F(TwinWindow, APlayerRunsThePrincipalAndTheTwinAndEveryWayOutEndsTheClient) {
  if (!test::launcher_trusts_test_releases()) GTEST_SKIP() << "built with an operator key: releases cannot be signed here";
  if (!start_account_service()) GTEST_SKIP() << "this build talks to a real account service";
  test::FakeUpdateService service;
  test::serve_release(service, "twins-1", demo_game_files());
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded("player_runs_twins.js");

  ASSERT_TRUE(reached(launcher, "installed")) << launcher.output();
  EXPECT_TRUE(std::filesystem::is_regular_file(install_ / "resources/app/valmorin-twins-support.json"));
  EXPECT_TRUE(test::processes_mentioning(install_.string()).empty()) << "a client started while signed out";
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "prewarmed")) << launcher.output();
  const std::vector<int> prewarmed = game_processes(1);
  ASSERT_EQ(prewarmed.size(), 1u) << "no hidden client after the file check: " << launcher.output();
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "principal")) << launcher.output();
  EXPECT_EQ(game_processes(1), prewarmed) << "the principal did not wake the hidden client";
  take_screenshot("twins-principal.png");
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "two-sessions")) << launcher.output();
  EXPECT_EQ(game_processes(1), prewarmed) << "the twin runs in the same client";
  take_screenshot("twins-two-sessions.png");
  press_shift_in_main_window();
  ASSERT_TRUE(reached(launcher, "two-sessions-rows")) << launcher.output();
  take_screenshot("twins-two-sessions-rows.png");
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "closed")) << launcher.output();
  EXPECT_TRUE(game_processes(0).empty()) << "the client outlived its sessions";
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "connected-again")) << launcher.output();
  const std::vector<int> again = game_processes(1);
  EXPECT_EQ(again.size(), 1u);
  EXPECT_NE(again, prewarmed);
  take_screenshot("twins-principal-choosing.png");
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "confirm-sign-out")) << launcher.output();
  press_in_message_box("Return");
  ASSERT_TRUE(reached(launcher, "signed-out")) << launcher.output();
  EXPECT_TRUE(game_processes(0).empty()) << "the client outlived the sign-out";
  press_shift_in_main_window();

  ASSERT_TRUE(reached(launcher, "closing")) << launcher.output();
  EXPECT_EQ(game_processes(1).size(), 1u);
  press_shift_in_main_window();
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_TRUE(test::processes_mentioning(install_.string()).empty()) << "the client outlived the launcher";
}

}  // namespace
}  // namespace valmorin::e2e
