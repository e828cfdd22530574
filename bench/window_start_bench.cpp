// Time from process start to the first call from the page that the native
// side answered: the launcher against a minimal WebKitGTK window that shows
// the same built-in page (bench/minimal_window.cpp), alternately, in the same
// run. Run it as scripts/isolated_display.sh build/bench/window_start_bench:
// the page asks for the game server's status at start, which must not leave
// this machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "only_loopback.h"
#include "support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using valmorin::test::ChildProcess;

constexpr int RUNS = 7;

// Seconds until the program printed its verdict after the answered call.
double time_to_first_answer(const std::string& program, const ChildProcess::Environment& environment) {
  const auto started = Clock::now();
  auto child = ChildProcess::start({program}, environment);
  if (!child) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  auto verdict = child->wait_for_line("valmorin-test-verdict: ", std::chrono::seconds(60));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  child->wait_for_exit(std::chrono::seconds(10));
  if (!verdict || verdict->find("PASS") == std::string::npos) {
    std::fprintf(stderr, "%s gave no answered call: %s\n", program.c_str(), child->output().c_str());
    std::exit(1);
  }
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  if (std::getenv("DISPLAY") == nullptr || !valmorin::bench::only_loopback()) {
    std::fprintf(stderr, "run it as scripts/isolated_display.sh %s\n", "build/bench/window_start_bench");
    return 2;
  }
  const auto home = std::filesystem::temp_directory_path() / ("valmorin-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const ChildProcess::Environment environment{
      {"HOME", home.string()},
      {"XDG_DATA_HOME", std::nullopt},
      {"NO_AT_BRIDGE", "1"},
      {"VALMORIN_TEST_SCRIPT", std::string(VALMORIN_BENCH_DIR) + "/scripts/first_call.js"},
  };
  // One unmeasured run each: browser storage and file caches exist afterwards.
  time_to_first_answer(VALMORIN_BENCH_LAUNCHER, environment);
  time_to_first_answer(VALMORIN_BENCH_REFERENCE, environment);
  std::vector<double> launcher, reference;
  for (int i = 0; i < RUNS; ++i) {
    launcher.push_back(time_to_first_answer(VALMORIN_BENCH_LAUNCHER, environment));
    reference.push_back(time_to_first_answer(VALMORIN_BENCH_REFERENCE, environment));
  }
  std::filesystem::remove_all(home);
  const double ours = median(launcher), theirs = median(reference);
  std::printf("process start to first answered call, median of %d runs\n", RUNS);
  std::printf("  launcher:               %.3f s\n", ours);
  std::printf("  minimal WebKitGTK window: %.3f s\n", theirs);
  std::printf("  ratio launcher/minimal: %.2f\n", ours / theirs);
  return 0;
}
