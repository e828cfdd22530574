#pragma once
// What the real-window tests share: the launcher started as a player starts
// it on the virtual screen that scripts/isolated_display.sh made (1600 x
// 1000), its verdicts, and the X tools that look at its window.
#include <signal.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/fake_update_service.h"
#include "support/served_release.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace valmorin::e2e {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr std::string_view LOADED = "valmorin-test: page loaded";
constexpr std::string_view VERDICT = "valmorin-test-verdict: ";

// The output of a helper program (xdotool, import) that must succeed within
// `limit`.
inline std::string run_tool(const std::vector<std::string>& argv, std::chrono::seconds limit = 20s) {
  auto tool = ChildProcess::start(argv);
  if (!tool) {
    ADD_FAILURE() << argv.front() << " is missing (scripts/setup.sh installs it)";
    return "";
  }
  EXPECT_EQ(tool->wait_for_exit(limit), 0) << argv.front() << ": " << tool->output();
  return tool->output();
}

// Every file of the demo game, read from the source tree; its settings file
// is a seed, as the demo publishes it.
inline std::vector<test::ReleaseFile> demo_game_files() {
  std::vector<test::ReleaseFile> files;
  const std::filesystem::path root = test::source_path("demo/game");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    files.push_back({relative, test::read_source(std::filesystem::path("demo/game") / relative), relative == "config.ini"});
  }
  return files;
}

// The launcher's main window once it is shown. On a busy machine it is mapped
// a while after the page has said it loaded: xdotool's --sync waits for it.
inline std::string main_window() {
  const std::string found =
      run_tool({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "Valmorin"}, 120s);
  return found.substr(0, found.find('\n'));
}

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

inline void resize_window(int width, int height) {
  const std::string window = main_window();
  run_tool({"/usr/bin/xdotool", "windowsize", window, std::to_string(width), std::to_string(height)});
  std::this_thread::sleep_for(500ms);
}

// The message boxes titled "Valmorin" shown now, one X window a line.
inline std::string shown_message_boxes() {
  auto search = ChildProcess::start({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Valmorin$"});
  if (!search) return "";
  search->wait_for_exit(10s);
  return search->output();
}

// Presses a key in the message box titled "Valmorin" once it is shown, then
// waits a while for that box to go: a box answered a moment ago (a button
// pressed by key shows pressed for a quarter of a second before it answers)
// is not taken for the next one.
inline void press_in_message_box(const std::string& key) {
  std::string box;
  for (int i = 0; i < 100 && box.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    const std::string shown = shown_message_boxes();
    box = shown.substr(0, shown.find('\n'));
  }
  ASSERT_FALSE(box.empty()) << "no message box was shown";
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", box, "key", key});
  for (int i = 0; i < 100 && ("\n" + shown_message_boxes()).find("\n" + box + "\n") != std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
  }
}

// The virtual screen as it is now, in build/screenshots for people to look at.
inline void take_screenshot(const std::string& name) {
  std::filesystem::create_directories(VALMORIN_E2E_SCREENSHOTS);
  run_tool({"/usr/bin/import", "-window", "root", std::string(VALMORIN_E2E_SCREENSHOTS) + "/" + name});
}

// A real key press (xdotool's key name) in the main window.
inline void press_in_main_window(const std::string& key) {
  const std::string window = main_window();
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", key});
}

// What the launcher's window itself holds now (not what a compositor last
// put on the screen), in build/screenshots; the path of the picture.
inline std::string take_window_picture(const std::string& name) {
  const std::string window = main_window();
  std::filesystem::create_directories(VALMORIN_E2E_SCREENSHOTS);
  const std::string path = std::string(VALMORIN_E2E_SCREENSHOTS) + "/" + name;
  run_tool({"/usr/bin/import", "-window", window, path});
  return path;
}

// Tells the page's script that the test has done its part: Shift in the main window.
inline void press_shift_in_main_window() { press_in_main_window("shift"); }

// The red, green and blue of one pixel of a picture.
struct Colour {
  int red = -1, green = -1, blue = -1;
};

inline Colour pixel_at(const std::string& picture, int x, int y) {
  const std::string text = run_tool({"/usr/bin/convert", picture, "-format",
                                     "%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]",
                                     "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "info:"});
  std::smatch found;
  Colour colour;
  if (std::regex_search(text, found, std::regex(R"((\d+),(\d+),(\d+))"))) {
    colour = {std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3])};
  }
  return colour;
}

// The largest red, green and blue found in one rectangle of a picture.
inline Colour brightest_in(const std::string& picture, int x, int y, int width, int height) {
  const std::string text = run_tool(
      {"/usr/bin/convert", picture, "-crop",
       std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y),
       "+repage", "-format", "%[fx:round(255*maxima.r)],%[fx:round(255*maxima.g)],%[fx:round(255*maxima.b)]", "info:"});
  std::smatch found;
  Colour colour;
  if (std::regex_search(text, found, std::regex(R"((\d+),(\d+),(\d+))"))) {
    colour = {std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3])};
  }
  return colour;
}

// Presses the left button at one point, moves to another and lets go.
inline void drag(int from_x, int from_y, int to_x, int to_y) {
  run_tool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(from_x), std::to_string(from_y), "mousedown",
            "1", "sleep", "0.3", "mousemove", "--sync", std::to_string((from_x + to_x) / 2),
            std::to_string((from_y + to_y) / 2), "sleep", "0.2", "mousemove", "--sync", std::to_string(to_x),
            std::to_string(to_y), "sleep", "0.3", "mouseup", "1"});
  std::this_thread::sleep_for(700ms);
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

// The launcher's window as a player sees it: the X window less the frame's
// edges and shadow that GTK draws around it (_GTK_FRAME_EXTENTS).
inline Geometry visible_geometry() {
  const std::string window = main_window();
  const std::string info = run_tool({"/usr/bin/xwininfo", "-id", window});
  Geometry g;
  std::smatch found;
  auto field = [&](const char* pattern) {
    return std::regex_search(info, found, std::regex(pattern)) ? std::stoi(found[1]) : -1;
  };
  g.x = field(R"(Absolute upper-left X:\s+(-?\d+))");
  g.y = field(R"(Absolute upper-left Y:\s+(-?\d+))");
  g.width = field(R"(Width:\s+(\d+))");
  g.height = field(R"(Height:\s+(\d+))");
  const std::string extents = run_tool({"/usr/bin/xprop", "-id", window, "_GTK_FRAME_EXTENTS"});
  if (std::regex_search(extents, found, std::regex(R"(= (\d+), (\d+), (\d+), (\d+))"))) {
    const int left = std::stoi(found[1]), right = std::stoi(found[2]);
    const int top = std::stoi(found[3]), bottom = std::stoi(found[4]);
    g.x += left;
    g.y += top;
    g.width -= left + right;
    g.height -= top + bottom;
  }
  return g;
}

inline std::string verdict_of(const ChildProcess& launcher) {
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
        // No sound server or device exists here: the engine's automatic audio
        // output then falls back to a sink that keeps time. Trying the absent
        // ones first now and then fails the track with their connection error.
        {"GST_PLUGIN_FEATURE_RANK", "pulsesink:NONE,alsasink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE"},
        {"VALMORIN_UPDATE_URL", update_url_},
        {"VALMORIN_TEST_SCRIPT",
         script.empty()         ? std::optional<std::string>()
         : script.front() == '/' ? script
                                 : std::string(VALMORIN_E2E_SCRIPTS) + "/" + script},
        {"VALMORIN_E2E_GAME_MARKER", game_marker_.string()},
    };
    environment.insert(environment.end(), extra_environment_.begin(), extra_environment_.end());
    auto launcher = ChildProcess::start({VALMORIN_TEST_LAUNCHER}, environment);
    if (!launcher) throw std::runtime_error("the launcher could not be started");
    return std::move(*launcher);
  }

  ChildProcess start_loaded(const std::string& script) {
    ChildProcess launcher = start_launcher(script);
    EXPECT_TRUE(launcher.wait_for_line(LOADED, 60s)) << "the page did not load: " << launcher.output();
    return launcher;
  }

  // A plain grey window over the whole screen, under the launcher's, so that
  // the window's shadow or margin shows in the picture.
  ChildProcess grey_backdrop() {
    const std::string plain = (home_.path() / "grey.png").string();
    run_tool({"/usr/bin/convert", "-size", "2x2", "xc:#8a8a8a", plain});
    auto backdrop = ChildProcess::start({"/usr/bin/display", "-backdrop", "-background", "#8a8a8a", plain});
    if (!backdrop) throw std::runtime_error("ImageMagick's display is missing");
    std::this_thread::sleep_for(1000ms);
    return std::move(*backdrop);
  }

  // The demo account service on the build's loopback address, for as long as
  // the test; false when the build talks to a real service.
  // `options` go to the service's command line (--password, --token-prefix).
  bool start_account_service(const std::vector<std::string>& options = {}) {
    const std::string anchor = VALMORIN_ACCOUNT_TRUST_ANCHOR;
    const std::string base = VALMORIN_ACCOUNT_SERVICE_BASE;
    std::smatch port;
    if (anchor.empty() || !std::regex_search(base, port, std::regex(R"(^https://127\.0\.0\.1:(\d+)/)"))) return false;
    std::vector<std::string> argv{VALMORIN_E2E_DEMO_ACCOUNT, "--trust-folder",
                                  std::filesystem::path(anchor).parent_path().string(), "--port", port[1]};
    argv.insert(argv.end(), options.begin(), options.end());
    auto started = ChildProcess::start(argv);
    if (!started) return false;
    account_service_.emplace(std::move(*started));
    EXPECT_TRUE(account_service_->wait_for_line("Demo account service", 20s)) << account_service_->output();
    return true;
  }

  // A later start hands over and ends with 0, never showing a page.
  void expect_handed_over(ChildProcess later) {
    const auto code = later.wait_for_exit(20s);
    ASSERT_TRUE(code.has_value()) << "a later start did not end: " << later.output();
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(later.output().find(LOADED), std::string::npos) << "a later start showed the page";
  }

  // Starts the launcher again until the first one, whose script waits for
  // "relaunch", has ended: its listener may not be there yet for the first starts.
  // No start follows the first's verdict: a slow machine may take a while to
  // end it, and a start then could find no launcher and become a first.
  std::optional<int> relaunch_until_ended(ChildProcess& first) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      expect_handed_over(start_launcher());
      if (first.wait_for_line(VERDICT, 1s)) break;
    }
    return first.wait_for_exit(20s);
  }

  test::TempDir home_;
  // Given to every launcher the test starts, after the usual variables.
  ChildProcess::Environment extra_environment_;
  std::optional<ChildProcess> account_service_;
  std::string update_url_ = "http://127.0.0.1:9";
  // Where the stand-in game writes its working folder; the game inherits the
  // launcher's environment.
  std::filesystem::path game_marker_ = home_.path() / "game-started";
};

}  // namespace valmorin::e2e
