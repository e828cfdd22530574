// The page's calls through the real window: calls answered long after the
// page went idle, and messages of every shape and size against the bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "e2e/real_window.h"

namespace valmorin::e2e {
namespace {

// Presses a key in the window titled exactly `title` once it is shown; false
// when none was shown.
bool press_in_window_titled(const std::string& title, const std::string& key) {
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    auto search = ChildProcess::start({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!search) break;
    search->wait_for_exit(10s);
    window = search->output().substr(0, search->output().find('\n'));
  }
  if (window.empty()) return false;
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", key});
  return true;
}

// The engine lets go of the script context of the page's messages once the
// page has been idle a while and makes a new one for later messages; an
// answer given after that must not take the old one down with it.
TEST_F(RealWindow, APickerAnsweredAfterThePageWentIdleLeavesTheLauncherRunning) {
  // Nothing published: the update fails at once with its French text.
  test::FakeUpdateService service;
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded("picker_answered_after_idle.js");

  ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: idle-passed", 60s)) << launcher.output();
  ASSERT_TRUE(press_in_window_titled("Choisir B", "Escape")) << "no picker B: " << launcher.output();
  ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: b-answered", 60s)) << launcher.output();
  ASSERT_TRUE(press_in_window_titled("Choisir A", "Escape")) << "no picker A: " << launcher.output();

  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS picker answered after idle");
}

TEST_F(RealWindow, AnUpdateAnsweredAfterThePageWentIdleLeavesTheLauncherRunning) {
  if (!test::launcher_trusts_test_releases()) GTEST_SKIP() << "built with an operator key: releases cannot be signed here";
  HeldAnswer file_list;  // outlives the service, whose threads may wait on it
  test::FakeUpdateService service;
  test::serve_release(service, "idle-1", {{"Dofus Retro.exe", "#!/bin/sh\n"}, {"data/1.dat", "une carte"}});
  service.before_answer([&](const std::string& path) {
    if (path == "/manifest.json") file_list.hold();
  });
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded("update_answered_after_idle.js");

  ASSERT_TRUE(file_list.wait_until_held(60s)) << "the file list was never asked for: " << launcher.output();
  ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: idle-passed", 60s)) << launcher.output();
  file_list.release();

  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS update answered after idle");
}

// Each message is refused or answered while the window answers other calls;
// the figures measured are printed as the page's steps.
TEST_F(RealWindow, MessagesOfEveryShapeAreRefusedOrAnsweredWhileTheWindowAnswers) {
  ChildProcess launcher = start_loaded("page_messages_bounded.js");
  EXPECT_EQ(launcher.wait_for_exit(600s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS every message refused or answered");
  const std::string& out = launcher.output();
  for (std::size_t at = out.find("valmorin-test-step: "); at != std::string::npos;
       at = out.find("valmorin-test-step: ", at + 1)) {
    std::printf("%s\n", out.substr(at, out.find('\n', at) - at).c_str());
  }
}

}  // namespace
}  // namespace valmorin::e2e
