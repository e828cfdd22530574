// The site account in the launcher's real window, as a player uses it: the
// demo account service on loopback (inside the test's own network namespace)
// and the launcher of this build, which trusts that service's authority.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr std::string_view VERDICT = "valmorin-test-verdict: ";

std::string verdict_of(const ChildProcess& launcher) {
  const std::string& out = launcher.output();
  const auto at = out.find(VERDICT);
  if (at == std::string::npos) return "(no verdict) " + out;
  const auto end = out.find('\n', at);
  return out.substr(at + VERDICT.size(), end == std::string::npos ? std::string::npos : end - at - VERDICT.size());
}

void run_quietly(const std::vector<std::string>& argv) {
  if (auto tool = ChildProcess::start(argv)) {
    EXPECT_EQ(tool->wait_for_exit(20s), 0) << argv.front() << ": " << tool->output();
  } else {
    ADD_FAILURE() << argv.front() << " is missing (scripts/setup.sh installs it)";
  }
}

void take_screenshot(const std::string& name) {
  std::filesystem::create_directories(VALMORIN_E2E_SCREENSHOTS);
  run_quietly({"/usr/bin/import", "-window", "root", std::string(VALMORIN_E2E_SCREENSHOTS) + "/" + name});
}

void press_shift_in_main_window() {
  auto search = ChildProcess::start({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Valmorin"});
  ASSERT_TRUE(search);
  search->wait_for_exit(20s);
  const std::string window = search->output().substr(0, search->output().find('\n'));
  run_quietly({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "shift"});
}

TEST(AccountWindow, APlayerSignsInSeesTheirCharactersAndSignsOut) {
  const std::string anchor = VALMORIN_ACCOUNT_TRUST_ANCHOR;
  std::smatch port;
  const std::string base = VALMORIN_ACCOUNT_SERVICE_BASE;
  if (anchor.empty() || !std::regex_search(base, port, std::regex(R"(^https://127\.0\.0\.1:(\d+)/)"))) {
    GTEST_SKIP() << "this build talks to a real account service (scripts/setup.sh makes a demo build)";
  }
  auto service = ChildProcess::start({VALMORIN_E2E_DEMO_ACCOUNT, "--trust-folder",
                                      std::filesystem::path(anchor).parent_path().string(), "--port", port[1]});
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->wait_for_line("Demo account service", 20s)) << service->output();

  test::TempDir home;
  ChildProcess::Environment environment{
      {"HOME", home.path().string()},
      {"XDG_DATA_HOME", std::nullopt},
      {"XDG_CONFIG_HOME", std::nullopt},
      {"NO_AT_BRIDGE", "1"},
      {"VALMORIN_UPDATE_URL", "http://127.0.0.1:9"},
      {"VALMORIN_TEST_SCRIPT", std::string(VALMORIN_E2E_SCRIPTS) + "/player_signs_in.js"},
  };
  auto launcher = ChildProcess::start({VALMORIN_TEST_LAUNCHER}, environment);
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(launcher->wait_for_line("valmorin-test: page loaded", 60s)) << launcher->output();

  // The page names each state once it is on screen and waits for Shift: the
  // picture is taken first.
  const std::pair<const char*, const char*> pictures[] = {
      {"form", "account-signed-out.png"}, {"refused", "account-error.png"}, {"signed-in", "account-signed-in.png"}};
  for (const auto& [step, picture] : pictures) {
    ASSERT_TRUE(launcher->wait_for_line(std::string("valmorin-test-step: ") + step, 60s)) << launcher->output();
    take_screenshot(picture);
    press_shift_in_main_window();
  }
  EXPECT_EQ(launcher->wait_for_exit(60s), 0) << launcher->output();
  EXPECT_EQ(verdict_of(*launcher), "PASS signed in and out");
}

}  // namespace
}  // namespace valmorin
