// The texts and menus a page hands the native widgets, in the real window:
// the longest allowed are shown while the window goes on answering, and one
// past the bound is refused.
#include <gtest/gtest.h>

#include "e2e/real_window.h"

namespace valmorin::e2e {
namespace {

TEST_F(RealWindow, TheLongestTextsAndLargestMenusAllowedLeaveTheWindowAnsweringAndLongerOnesAreRefused) {
  ChildProcess launcher = start_loaded("widget_texts_bounded.js");
  EXPECT_EQ(launcher.wait_for_exit(180s), 0) << launcher.output();
  const std::string verdict = verdict_of(launcher);
  EXPECT_EQ(verdict.rfind("PASS", 0), 0u) << verdict;
  // The figures, for the record of a run.
  std::printf("%s\n", verdict.c_str());
}

}  // namespace
}  // namespace valmorin::e2e
