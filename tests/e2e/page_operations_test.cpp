// The shell operations of the grant table, walked in the real page, and the
// page's faces on Linux.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "config/page_grants.h"
#include "e2e/real_window.h"
#include "platform/files.h"

namespace valmorin::e2e {
namespace {

// The walking script with the grant table written above it.
std::string walking_script(const std::filesystem::path& folder) {
  std::string granted = "const GRANTED = [";
  for (const GrantArea& area : page_grants()) {
    for (std::string_view op : area.operations) granted += "\"" + std::string(op) + "\",";
  }
  granted += "];\n";
  auto walk = platform::read_whole_file(std::string(VALMORIN_E2E_SCRIPTS) + "/walk_operations.js");
  EXPECT_TRUE(walk.ok());
  const std::filesystem::path script = folder / "walk.js";
  std::ofstream(script) << granted << (walk ? *walk : std::string());
  return script.string();
}

TEST_F(RealWindow, EveryGrantedOperationAnswersAndEveryOtherNameIsRefused) {
  ChildProcess launcher = start_loaded(walking_script(home_.path()));
  // About 20 s on a quiet machine; a loaded one has taken three times that.
  EXPECT_EQ(launcher.wait_for_exit(120s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

TEST_F(RealWindow, AMenuItemChosenInTheWindowMenuBarReachesThePage) {
  ChildProcess launcher = start_loaded("window_menu_action.js");
  std::optional<int> code;
  // The page puts its menu up once loaded: F10 opens the bar when it is there.
  for (int attempt = 0; attempt < 15 && !code; ++attempt) {
    std::string window = run_tool({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Valmorin"});
    window = window.substr(0, window.find('\n'));
    run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "F10", "sleep", "0.5", "key", "Down",
              "Return"});
    code = launcher.wait_for_exit(2s);
  }
  EXPECT_EQ(code, 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS [\"musique\"] false");
}

TEST_F(RealWindow, TheBuiltInTrackTitleFitsItsBox) {
  ChildProcess launcher = start_loaded("track_title_fits.js");
  EXPECT_EQ(launcher.wait_for_exit(30s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

}  // namespace
}  // namespace valmorin::e2e
