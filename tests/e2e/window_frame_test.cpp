// The frameless window under a compositing window manager, as on a player's
// desktop: it casts its shadow, resizes by its edge down to its minimum size,
// maximises and restores through the page, and minimises until a second start.
// Without one (plain X, a tiling manager) it shows no light margin.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "e2e/managed_window.h"

namespace valmorin::e2e {
namespace {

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

// No window manager at all: GTK cannot draw the shadow and keeps a solid
// resize margin around the page instead.
using WindowWithoutCompositor = RealWindow;

TEST_F(WindowWithoutCompositor, ShowsNoLightMarginAndStillResizesByItsEdge) {
  ChildProcess backdrop = grey_backdrop();
  ChildProcess launcher = start_loaded("size_after_relaunch.js");
  std::this_thread::sleep_for(1500ms);
  const std::string picture = std::string(VALMORIN_E2E_SCREENSHOTS) + "/window-without-compositor.png";
  take_screenshot("window-without-compositor.png");

  // The X window holds the 1280 x 800 page and the margin on each side.
  const Geometry window = visible_geometry();
  const int margin = (window.width - 1280) / 2;
  EXPECT_GE(margin, 0);
  EXPECT_LE(margin, 10);
  EXPECT_EQ(window.height - 800, 2 * margin);
  const Colour outside = pixel_at(picture, window.x - 20, window.y + window.height / 2);
  EXPECT_GT(outside.red, 100) << "the grey backdrop is missing";
  // Each band from an edge of the window to the page, at least the edge's own
  // column or row, is dark like the window's background (#0B090A).
  const int band = std::max(margin, 1);
  const struct {
    const char* edge;
    int x, y, width, height;
  } bands[] = {
      {"left", window.x, window.y, band, window.height},
      {"right", window.x + window.width - band, window.y, band, window.height},
      {"top", window.x, window.y, window.width, band},
      {"bottom", window.x, window.y + window.height - band, window.width, band},
  };
  for (const auto& b : bands) {
    const Colour brightest = brightest_in(picture, b.x, b.y, b.width, b.height);
    EXPECT_LE(std::max({brightest.red, brightest.green, brightest.blue}), 40)
        << "the " << b.edge << " edge shows a light margin: " << brightest.red << "," << brightest.green << ","
        << brightest.blue;
  }

  // The margin is still the resize edge: by the bottom-right corner.
  drag(window.x + window.width - 2, window.y + window.height - 2, window.x + window.width - 282,
       window.y + window.height - 102);
  const Geometry smaller = visible_geometry();
  EXPECT_EQ(smaller.width, window.width - 280);
  EXPECT_EQ(smaller.height, window.height - 100);

  EXPECT_EQ(relaunch_until_ended(launcher), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS 1000x700");
}

}  // namespace
}  // namespace valmorin::e2e
