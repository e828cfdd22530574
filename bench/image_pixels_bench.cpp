// The page's image operations in the real window: one rgba() of a 1024 x
// 1024 picture, one decode of the page's largest picture (1430 x 405), and
// the round trip of another call made while each runs; beside them, what the
// page alone spends on the same pixels sent as a JSON array of numbers.
// Run it as scripts/isolated_display.sh build/bench/image_pixels_bench.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "only_loopback.h"
#include "support/child_process.h"

using valmorin::test::ChildProcess;

int main() {
  if (std::getenv("DISPLAY") == nullptr || !valmorin::bench::only_loopback()) {
    std::fprintf(stderr, "run it as scripts/isolated_display.sh %s\n", "build/bench/image_pixels_bench");
    return 2;
  }
  const auto home = std::filesystem::temp_directory_path() / ("valmorin-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const ChildProcess::Environment environment{
      {"HOME", home.string()},
      {"XDG_DATA_HOME", std::nullopt},
      {"NO_AT_BRIDGE", "1"},
      {"VALMORIN_TEST_SCRIPT", std::string(VALMORIN_BENCH_DIR) + "/scripts/image_pixels.js"},
  };
  auto launcher = ChildProcess::start({VALMORIN_BENCH_LAUNCHER}, environment);
  if (!launcher) {
    std::fprintf(stderr, "cannot start the launcher\n");
    return 1;
  }
  const auto verdict = launcher->wait_for_line("valmorin-test-verdict: ", std::chrono::seconds(300));
  launcher->wait_for_exit(std::chrono::seconds(10));
  std::filesystem::remove_all(home);
  double rgba = 0, rgba_meanwhile = 0, decode = 0, decode_meanwhile = 0, reference = 0;
  std::istringstream figures(verdict ? verdict->substr(verdict->find(':') + 2) : "");
  std::string pass;
  if (!(figures >> pass >> rgba >> rgba_meanwhile >> decode >> decode_meanwhile >> reference) || pass != "PASS") {
    std::fprintf(stderr, "no figures: %s\n", launcher->output().c_str());
    return 1;
  }
  std::printf("medians of 9 runs, in the real window\n");
  std::printf("  rgba() of 1024 x 1024:                         %7.1f ms (another call meanwhile: %.1f ms)\n", rgba,
              rgba_meanwhile);
  std::printf("  fromBytes of the 1430 x 405 picture:           %7.1f ms (another call meanwhile: %.1f ms)\n", decode,
              decode_meanwhile);
  std::printf("  the page alone, the same pixels as a JSON array: %5.1f ms\n", reference);
  return 0;
}
