// The launcher's real window on the virtual screen: the page, its calls,
// events and refusals, the window's size and the single-instance service,
// each through the launcher started as a player starts it.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "config/identity.h"
#include "e2e/real_window.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "support/silent_peer.h"

namespace valmorin::e2e {
namespace {

TEST_F(RealWindow, ThePageLoadsCallsRoundTripEventsArriveAndRefusalsAreTexts) {
  ChildProcess launcher = start_loaded("page_talks.js");
  // For people to look at: build/screenshots/main-window.png.
  std::this_thread::sleep_for(1500ms);
  std::filesystem::create_directories(VALMORIN_E2E_SCREENSHOTS);
  take_screenshot("main-window.png");

  EXPECT_EQ(relaunch_until_ended(launcher), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

// The page paints on after each navigation the shell refuses, with no input
// event to wake the engine: the window's picture taken after each refusal
// shows the colour the page drew after it. (Under a compositing window
// manager the screen itself may lag the window by a frame or two.)
TEST_F(RealWindow, ThePageKeepsPaintingAfterEachRefusedNavigation) {
  ChildProcess launcher = start_loaded("paints_after_refusals.js");
  const struct {
    const char* step;
    Colour colour;
  } refusals[] = {
      {"form", {0, 200, 0}},
      {"form-post", {200, 0, 200}},
      {"elsewhere", {0, 0, 200}},
  };
  for (const auto& refusal : refusals) {
    ASSERT_TRUE(launcher.wait_for_line(std::string("valmorin-test-step: ") + refusal.step, 60s)) << launcher.output();
    const Geometry window = visible_geometry();
    const std::string picture = take_window_picture(std::string("after-refused-") + refusal.step + ".png");
    const Colour shown = pixel_at(picture, window.width / 2, window.height / 2);
    EXPECT_NEAR(shown.red, refusal.colour.red, 8) << refusal.step;
    EXPECT_NEAR(shown.green, refusal.colour.green, 8) << refusal.step;
    EXPECT_NEAR(shown.blue, refusal.colour.blue, 8) << refusal.step;
    press_shift_in_main_window();
  }
  EXPECT_EQ(launcher.wait_for_exit(30s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS painted after three refusals");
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

// The built-in track plays by itself at the first start (its time moves on);
// a track the player imports is kept and plays by itself at the next start.
TEST_F(RealWindow, TheBuiltInTrackPlaysAtStartAndAnImportedTrackIsKeptForTheNextStart) {
  ChildProcess first = start_loaded("music_imports.js");
  EXPECT_EQ(first.wait_for_exit(60s), 0) << first.output();
  EXPECT_EQ(verdict_of(first), "PASS imported");
  ChildProcess second = start_loaded("music_kept.js");
  EXPECT_EQ(second.wait_for_exit(60s), 0) << second.output();
  EXPECT_EQ(verdict_of(second), "PASS kept");
}

TEST_F(RealWindow, ThePageFilesAreAnsweredWithTheirLengthAndTheByteRangesAskedFor) {
  ChildProcess launcher = start_loaded("served_ranges.js");
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS ranges");
}

// The engine now and then fails an object address while it reads a large
// file's end; each of ten starts of a 30 MiB track and each restart plays all
// the same, and "Retirer" brings back the built-in track.
TEST_F(RealWindow, APersonalTrackPlaysAtEachOfTenStartsAndRestartsAndItsRemovalBringsBackTheBuiltInTrack) {
  ChildProcess launcher = start_loaded("music_restarts.js");
  EXPECT_EQ(launcher.wait_for_exit(300s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS restarts");
}

// Every type the file chooser accepts plays: an M4A track needs the AAC
// decoder (gstreamer1.0-libav). A file whose bytes cannot be decoded shows
// a playback failure text.
TEST_F(RealWindow, AnImportedM4aTrackPlaysAndAnUndecodableOneShowsAFailureText) {
  // Made with: gst-launch-1.0 audiotestsrc num-buffers=150 wave=sine freq=440 volume=0.3
  //   ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_aac bitrate=48000 ! mp4mux ! filesink
  const auto tone = platform::read_whole_file(std::string(VALMORIN_E2E_FIXTURES) + "/tone.m4a");
  ASSERT_TRUE(tone) << tone.error();
  const auto script = platform::read_whole_file(std::string(VALMORIN_E2E_SCRIPTS) + "/music_m4a.js");
  ASSERT_TRUE(script) << script.error();
  const std::filesystem::path with_tone = home_.path() / "music_m4a.js";
  std::ofstream(with_tone) << "const TONE_M4A = \""
                           << base64_encode(std::span(reinterpret_cast<const unsigned char*>(tone->data()), tone->size()))
                           << "\";\n"
                           << *script;
  ChildProcess launcher = start_loaded(with_tone.string());
  EXPECT_EQ(launcher.wait_for_exit(90s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS m4a");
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
  EXPECT_EQ(first.wait_for_exit(10s), -1) << first.output();

  ChildProcess next = start_loaded("pass_after_pause.js");
  EXPECT_EQ(next.wait_for_exit(30s), 0);
  EXPECT_EQ(verdict_of(next), "PASS");
}

TEST_F(RealWindow, SilentConnectionsToTheSingleInstanceServiceHoldNeitherTheWindowNorALaterStart) {
  ChildProcess first = start_loaded("answers_beside_silent_starts.js");
  ASSERT_TRUE(first.wait_for_line("valmorin-test-step: ready", 30s)) << first.output();
  // Each would have held the window two seconds.
  std::vector<platform::UniqueFd> silent;
  for (int i = 0; i < 10; ++i) {
    silent.push_back(test::silent_peer(platform::single_instance_name(APP_IDENTIFIER)));
    ASSERT_TRUE(silent.back().valid()) << "the launcher's single-instance service is not there";
  }
  press_shift_in_main_window();
  ASSERT_TRUE(first.wait_for_line("valmorin-test-step: answered", 60s)) << first.output();
  expect_handed_over(start_launcher());
  EXPECT_EQ(first.wait_for_exit(40s), 0) << first.output();
  EXPECT_EQ(verdict_of(first), "PASS");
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
}  // namespace valmorin::e2e
