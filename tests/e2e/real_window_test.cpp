// The launcher's real window on the virtual screen that
// scripts/isolated_display.sh made (1600 x 1000): the page, its calls, events and refusals, the window's
// size and the single-instance service, each through the launcher started as
// a player starts it.
#include <signal.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/fake_update_service.h"
#include "support/served_release.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr std::string_view LOADED = "valmorin-test: page loaded";
constexpr std::string_view VERDICT = "valmorin-test-verdict: ";

// The output of a helper program (xdotool, import) that must succeed.
std::string run_tool(const std::vector<std::string>& argv) {
  auto tool = ChildProcess::start(argv);
  if (!tool) {
    ADD_FAILURE() << argv.front() << " is missing (scripts/setup.sh installs it)";
    return "";
  }
  EXPECT_EQ(tool->wait_for_exit(20s), 0) << argv.front() << ": " << tool->output();
  return tool->output();
}

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

// The launcher's visible window as the X server has it.
Geometry window_geometry() {
  std::string window = run_tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Valmorin"});
  window = window.substr(0, window.find('\n'));
  const std::string text = run_tool({"/usr/bin/xdotool", "getwindowgeometry", window});
  Geometry g;
  std::smatch found;
  if (std::regex_search(text, found, std::regex(R"(Position: (\d+),(\d+))"))) {
    g.x = std::stoi(found[1]);
    g.y = std::stoi(found[2]);
  }
  if (std::regex_search(text, found, std::regex(R"(Geometry: (\d+)x(\d+))"))) {
    g.width = std::stoi(found[1]);
    g.height = std::stoi(found[2]);
  }
  return g;
}

void resize_window(int width, int height) {
  std::string window = run_tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Valmorin"});
  window = window.substr(0, window.find('\n'));
  run_tool({"/usr/bin/xdotool", "windowsize", window, std::to_string(width), std::to_string(height)});
  std::this_thread::sleep_for(500ms);
}

// Presses a key in the message box titled "Valmorin" once it is shown.
void press_in_message_box(const std::string& key) {
  std::string box;
  for (int i = 0; i < 100 && box.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    auto search = ChildProcess::start({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Valmorin$"});
    if (!search) break;
    search->wait_for_exit(10s);
    box = search->output().substr(0, search->output().find('\n'));
  }
  ASSERT_FALSE(box.empty()) << "no message box was shown";
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", box, "key", key});
}

// The virtual screen as it is now, in build/screenshots for people to look at.
void take_screenshot(const std::string& name) {
  std::filesystem::create_directories(VALMORIN_E2E_SCREENSHOTS);
  run_tool({"/usr/bin/import", "-window", "root", std::string(VALMORIN_E2E_SCREENSHOTS) + "/" + name});
}

// Tells the page's script that the test has done its part: Shift in the main window.
void press_shift_in_main_window() {
  std::string window = run_tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Valmorin"});
  window = window.substr(0, window.find('\n'));
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "shift"});
}

// Holds one answer of the fake service until released (or a minute has
// passed, so a failed test never hangs), and tells when it is being held.
class HeldAnswer {
 public:
  void hold() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 60s, [this] { return released_; });
  }
  bool wait_until_held(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

std::string verdict_of(const ChildProcess& launcher) {
  const std::string& out = launcher.output();
  const auto at = out.find(VERDICT);
  if (at == std::string::npos) return "(no verdict) " + out;
  const auto end = out.find('\n', at);
  return out.substr(at + VERDICT.size(), end == std::string::npos ? std::string::npos : end - at - VERDICT.size());
}

class RealWindow : public ::testing::Test {
 protected:
  // A launcher in this test's own home folder. With a script, the page runs it
  // once loaded and the launcher ends with its verdict.
  ChildProcess start_launcher(const std::string& script = "") {
    ChildProcess::Environment environment{
        {"HOME", home_.path().string()},
        {"XDG_DATA_HOME", std::nullopt},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"NO_AT_BRIDGE", "1"},
        {"VALMORIN_UPDATE_URL", update_url_},
        {"VALMORIN_TEST_SCRIPT",
         script.empty() ? std::optional<std::string>() : std::string(VALMORIN_E2E_SCRIPTS) + "/" + script},
        {"VALMORIN_E2E_GAME_MARKER", game_marker_.string()},
    };
    auto launcher = ChildProcess::start({VALMORIN_TEST_LAUNCHER}, environment);
    if (!launcher) throw std::runtime_error("the launcher could not be started");
    return std::move(*launcher);
  }

  ChildProcess start_loaded(const std::string& script) {
    ChildProcess launcher = start_launcher(script);
    EXPECT_TRUE(launcher.wait_for_line(LOADED, 60s)) << "the page did not load: " << launcher.output();
    return launcher;
  }

  // A later start hands over and ends with 0, never showing a page.
  void expect_handed_over(ChildProcess later) {
    const auto code = later.wait_for_exit(20s);
    ASSERT_TRUE(code.has_value()) << "a later start did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(later.output().find(LOADED), std::string::npos) << "a later start showed the page";
  }

  // Starts the launcher again until the first one, whose script waits for
  // "relaunch", has ended: its listener may not be there yet for the first starts.
  std::optional<int> relaunch_until_ended(ChildProcess& first) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      expect_handed_over(start_launcher());
      if (auto code = first.wait_for_exit(1s)) return code;
    }
    return first.wait_for_exit(5s);
  }

  test::TempDir home_;
  std::string update_url_ = "http://127.0.0.1:9";
  // Where the stand-in game writes its working folder; the game inherits the
  // launcher's environment.
  std::filesystem::path game_marker_ = home_.path() / "game-started";
};

TEST_F(RealWindow, ThePageLoadsCallsRoundTripEventsArriveAndRefusalsAreTexts) {
  ChildProcess launcher = start_loaded("page_talks.js");
  // For people to look at: build/screenshots/main-window.png.
  std::this_thread::sleep_for(1500ms);
  std::filesystem::create_directories(VALMORIN_E2E_SCREENSHOTS);
  take_screenshot("main-window.png");

  EXPECT_EQ(relaunch_until_ended(launcher), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

TEST_F(RealWindow, BrowserStorageIsKeptBetweenRunsUnderTheLocalApplicationData) {
  ChildProcess first = start_loaded("store_values.js");
  EXPECT_EQ(first.wait_for_exit(30s), 0);
  EXPECT_EQ(verdict_of(first), "PASS stored");
  ChildProcess second = start_loaded("read_values.js");
  EXPECT_EQ(second.wait_for_exit(30s), 0);
  EXPECT_EQ(verdict_of(second), "PASS kept piste");
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() / ".local/share/fr.valmorin.launcher/webview"));
}

TEST_F(RealWindow, OpensCentredAt1280By800AndKeepsItsMinimumSize) {
  ChildProcess launcher = start_loaded("size_after_relaunch.js");
  const Geometry opened = window_geometry();
  EXPECT_EQ(opened.width, 1280);
  EXPECT_EQ(opened.height, 800);
  EXPECT_EQ(opened.x, (1600 - 1280) / 2);
  EXPECT_EQ(opened.y, (1000 - 800) / 2);

  resize_window(500, 400);
  const Geometry shrunk = window_geometry();
  EXPECT_EQ(shrunk.width, 960);
  EXPECT_EQ(shrunk.height, 640);

  EXPECT_EQ(relaunch_until_ended(launcher), 0);
  EXPECT_EQ(verdict_of(launcher), "PASS 960x640");
}

TEST_F(RealWindow, ConfirmIsANativeBoxWhosePromiseGivesTheAnswer) {
  ChildProcess launcher = start_loaded("confirm_twice.js");
  press_in_message_box("Return");
  press_in_message_box("Escape");
  EXPECT_EQ(launcher.wait_for_exit(30s), 0);
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

TEST_F(RealWindow, AKilledFirstStartLeavesTheNextStartFirst) {
  ChildProcess first = start_loaded("stay_open.js");
  expect_handed_over(start_launcher());
  first.send_signal(SIGKILL);
  EXPECT_EQ(first.wait_for_exit(10s), -1);

  ChildProcess next = start_loaded("pass_after_pause.js");
  EXPECT_EQ(next.wait_for_exit(30s), 0);
  EXPECT_EQ(verdict_of(next), "PASS");
}

TEST_F(RealWindow, SixStartsAtOnceGiveOneFirst) {
  std::vector<ChildProcess> starts;
  for (int i = 0; i < 6; ++i) starts.push_back(start_launcher("pass_after_pause.js"));
  int firsts = 0;
  for (ChildProcess& start : starts) {
    EXPECT_EQ(start.wait_for_exit(60s), 0) << start.output();
    if (start.output().find(LOADED) != std::string::npos) {
      ++firsts;
      EXPECT_EQ(verdict_of(start), "PASS");
    }
  }
  EXPECT_EQ(firsts, 1);
}

TEST_F(RealWindow, ThePageInstallsARelease) {
  if (!test::launcher_trusts_test_releases()) GTEST_SKIP() << "built with an operator key: releases cannot be signed here";
  test::FakeUpdateService service;
  test::serve_release(service, "e2e-1",
                      {{"Dofus Retro.exe", "#!/bin/sh\necho started\n"},
                       {"config.ini", "volume=5\n", true},
                       {"data/maps/1.dat", "une carte"}});
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded("update_installs.js");

  // The page's script waits a moment after the install: the picture is taken then.
  const std::filesystem::path install = home_.path() / ".local/share/Valmorin/demo";
  for (int i = 0; i < 300 && !std::filesystem::exists(install / ".valmorin-state.json"); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(1000ms);
  take_screenshot("after-install.png");

  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS installed");
  EXPECT_TRUE(std::filesystem::is_regular_file(install / "data/maps/1.dat"));
}

// As a player: the welcome dialog's install on the default folder, the strip
// moving while the files come, the installed version, then Play starts the
// game in the install folder. The last file is held so that the picture
// "during" shows a part-way download; the one before it comes a moment late,
// so that its progress record is not merged into the first ones.
TEST_F(RealWindow, APlayerInstallsTheGameThroughThePageAndPlays) {
  if (!test::launcher_trusts_test_releases()) GTEST_SKIP() << "built with an operator key: releases cannot be signed here";
  HeldAnswer last_file;  // outlives the service, whose threads may wait on it
  test::FakeUpdateService service;
  const std::string late_file(64 * 1024, 'a');
  const std::string held_file(64 * 1024, 'b');
  test::serve_release(service, "player-1",
                      {{"Dofus Retro.exe", "#!/bin/sh\npwd > \"$VALMORIN_E2E_GAME_MARKER\"\n"},
                       {"data/a.dat", late_file},
                       {"data/b.dat", held_file}});
  const std::string late_path = test::content_path(test::sha256_text(late_file));
  const std::string held_path = test::content_path(test::sha256_text(held_file));
  service.before_answer([&](const std::string& path) {
    if (path == late_path) std::this_thread::sleep_for(400ms);
    if (path == held_path) last_file.hold();
  });
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded("player_installs.js");

  std::this_thread::sleep_for(1500ms);
  take_screenshot("player-before.png");
  press_shift_in_main_window();

  EXPECT_TRUE(last_file.wait_until_held(60s)) << "the last file was never asked for: " << launcher.output();
  std::this_thread::sleep_for(1000ms);
  take_screenshot("player-during.png");
  last_file.release();

  const std::filesystem::path install = home_.path() / ".local/share/Valmorin";
  for (int i = 0; i < 300 && !std::filesystem::exists(install / ".valmorin-state.json"); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(1000ms);
  take_screenshot("player-after.png");
  press_shift_in_main_window();

  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS played");
  std::string started;
  for (int i = 0; i < 100 && started.empty(); ++i) {
    if (auto text = platform::read_whole_file(game_marker_)) started = *text;
    if (started.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(started, install.string() + "\n") << "the stand-in game did not start in the install folder";
}

}  // namespace
}  // namespace valmorin
