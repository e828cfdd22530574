// The frameless window under a compositing window manager, as on a player's
// desktop: it casts its shadow, resizes by its edge down to its minimum size,
// maximises and restores through the page, and minimises until a second start.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "e2e/real_window.h"

namespace valmorin::e2e {
namespace {

constexpr std::string_view WM_PID = "wm-pid ";

// The red, green and blue of one pixel of a picture.
struct Colour {
  int red = -1, green = -1, blue = -1;
};

Colour pixel_at(const std::string& picture, int x, int y) {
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

// Presses the left button at one point, moves to another and lets go.
void drag(int from_x, int from_y, int to_x, int to_y) {
  run_tool({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(from_x), std::to_string(from_y), "mousedown",
            "1", "sleep", "0.3", "mousemove", "--sync", std::to_string((from_x + to_x) / 2),
            std::to_string((from_y + to_y) / 2), "sleep", "0.2", "mousemove", "--sync", std::to_string(to_x),
            std::to_string(to_y), "sleep", "0.3", "mouseup", "1"});
  std::this_thread::sleep_for(700ms);
}

class ManagedWindow : public RealWindow {
 protected:
  // One compositing window manager for the suite, on its own session bus (its
  // settings live there); it draws nothing over the launcher's window.
  static void SetUpTestSuite() {
    auto manager = ChildProcess::start(
        {"/bin/sh", "-c", "exec dbus-run-session -- sh -c 'echo wm-pid $$; exec xfwm4 --compositor=on' 2>/dev/null"},
        {{"NO_AT_BRIDGE", "1"}});
    ASSERT_TRUE(manager) << "dbus-run-session or xfwm4 is missing (scripts/setup.sh installs them)";
    manager_.emplace(std::move(*manager));
    const auto line = manager_->wait_for_line(WM_PID, 20s);
    ASSERT_TRUE(line) << "the window manager did not start: " << manager_->output();
    manager_pid_ = std::stoi(line->substr(WM_PID.size()));
    for (int i = 0; i < 100; ++i) {
      auto check = ChildProcess::start({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      if (check && check->wait_for_exit(5s) == 0 && check->output().find("window id") != std::string::npos) return;
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "the window manager never took the screen";
  }

  static void TearDownTestSuite() {
    if (manager_pid_ > 0) ::kill(manager_pid_, SIGTERM);
    if (manager_) manager_->wait_for_exit(10s);
    manager_.reset();
    manager_pid_ = 0;
  }

  // A plain grey window over the whole screen, under the launcher's, so that
  // a shadow shows in the picture.
  ChildProcess grey_backdrop() {
    const std::string plain = (home_.path() / "grey.png").string();
    run_tool({"/usr/bin/convert", "-size", "2x2", "xc:#8a8a8a", plain});
    auto backdrop = ChildProcess::start({"/usr/bin/display", "-backdrop", "-background", "#8a8a8a", plain});
    if (!backdrop) throw std::runtime_error("ImageMagick's display is missing");
    std::this_thread::sleep_for(1000ms);
    return std::move(*backdrop);
  }

  static inline std::optional<ChildProcess> manager_;
  static inline int manager_pid_ = 0;
};

TEST_F(ManagedWindow, OpensCentredAt1280By800AndKeepsItsMinimumSize) {
  ChildProcess launcher = start_loaded("size_after_relaunch.js");
  const Geometry opened = visible_geometry();
  EXPECT_EQ(opened.width, 1280);
  EXPECT_EQ(opened.height, 800);
  EXPECT_EQ(opened.x, (1600 - 1280) / 2);
  EXPECT_EQ(opened.y, (1000 - 800) / 2);

  resize_window(500, 400);
  const Geometry shrunk = visible_geometry();
  EXPECT_EQ(shrunk.width, 960);
  EXPECT_EQ(shrunk.height, 640);

  EXPECT_EQ(relaunch_until_ended(launcher), 0);
  EXPECT_EQ(verdict_of(launcher), "PASS 960x640");
}

TEST_F(ManagedWindow, CastsItsShadowAndResizesByItsEdgeButNotBelowItsMinimum) {
  ChildProcess backdrop = grey_backdrop();
  ChildProcess launcher = start_loaded("size_after_relaunch.js");
  std::this_thread::sleep_for(1500ms);
  const std::string picture = std::string(VALMORIN_E2E_SCREENSHOTS) + "/window-shadow.png";
  take_screenshot("window-shadow.png");

  const Geometry opened = visible_geometry();
  EXPECT_EQ(opened.width, 1280);
  EXPECT_EQ(opened.height, 800);
  // Just below the window the backdrop is darkened by the shadow; far below it is not.
  const Colour shadowed = pixel_at(picture, opened.x + opened.width / 2, opened.y + opened.height + 3);
  const Colour plain = pixel_at(picture, opened.x + opened.width / 2, opened.y + opened.height + 80);
  EXPECT_GT(plain.red, 100) << "the grey backdrop is missing";
  EXPECT_LT(shadowed.red, plain.red - 10) << "no shadow under the window";
  EXPECT_GT(shadowed.red, 0) << "the window reaches below its visible edge";

  // By the bottom-right corner, just outside the visible window.
  drag(opened.x + opened.width + 2, opened.y + opened.height + 2, opened.x + 1000 + 2, opened.y + 700 + 2);
  const Geometry smaller = visible_geometry();
  EXPECT_EQ(smaller.width, 1000);
  EXPECT_EQ(smaller.height, 700);
  EXPECT_EQ(smaller.x, opened.x);
  EXPECT_EQ(smaller.y, opened.y);

  drag(smaller.x + smaller.width + 2, smaller.y + smaller.height + 2, smaller.x + 500, smaller.y + 400);
  const Geometry smallest = visible_geometry();
  EXPECT_EQ(smallest.width, 960);
  EXPECT_EQ(smallest.height, 640);

  EXPECT_EQ(relaunch_until_ended(launcher), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS 960x640");
}

TEST_F(ManagedWindow, MaximisesAndRestoresThroughThePage) {
  ChildProcess launcher = start_loaded("maximize_and_restore.js");
  EXPECT_EQ(launcher.wait_for_exit(30s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS [[true,1600,1000],[false,1280,800]]");
}

// Whether the window manager has hidden the launcher's window (found by its
// title: GTK's own hidden leader window is named after the program).
bool window_hidden() {
  std::string window = run_tool({"/usr/bin/xdotool", "search", "--name", "Dofus"});
  window = window.substr(0, window.find('\n'));
  return run_tool({"/usr/bin/xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") !=
         std::string::npos;
}

TEST_F(ManagedWindow, MinimisesAndComesBackOnASecondStart) {
  ChildProcess launcher = start_loaded("minimize_then_relaunch.js");
  // The page has seen itself minimised before the second start restores it.
  ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: minimised", 30s)) << launcher.output();
  EXPECT_TRUE(window_hidden()) << "the window manager does not show the window as hidden";
  // One second start, while the first still waits for it.
  expect_handed_over(start_launcher());
  EXPECT_EQ(launcher.wait_for_exit(30s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS back true");
}

}  // namespace
}  // namespace valmorin::e2e
