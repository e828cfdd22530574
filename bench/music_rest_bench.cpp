// What the music costs a player who leaves the launcher open: the CPU of the
// launcher and its page processes over 10-second samples with the built-in
// track playing, paused, and (the reference, same window) with no media at
// all; the page process's memory growth while paused; and a 30 MiB personal
// track's time from its import to playing and "Retirer"'s time to complete
// (three rounds, measured in the page). Run it as
//   scripts/isolated_display.sh build/bench/music_rest_bench [launcher]
// (another launcher program may be given, for a comparison with an older build).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "only_loopback.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;
using valmorin::test::ChildProcess;

constexpr auto SETTLE = 5s;
constexpr auto SAMPLE = 10s;

struct ProcessTimes {
  std::string name;
  long long ticks = 0;  // user + system
  long long rss_kib = 0;
};

// /proc/<pid>/stat: the name is in parentheses and may hold spaces.
bool read_stat(pid_t pid, pid_t& parent, ProcessTimes& times) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  const auto open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  times.name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  // Fields from the state on: state(0) ppid(1) ... utime(11) stime(12).
  if (fields.size() < 13) return false;
  parent = static_cast<pid_t>(std::stol(fields[1]));
  times.ticks = std::stoll(fields[11]) + std::stoll(fields[12]);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) times.rss_kib = std::stoll(line.substr(6));
  }
  return true;
}

// The launcher and every process below it, by pid.
std::map<pid_t, ProcessTimes> process_tree(pid_t root) {
  std::map<pid_t, std::pair<pid_t, ProcessTimes>> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t parent = 0;
    ProcessTimes times;
    if (read_stat(static_cast<pid_t>(std::stol(name)), parent, times)) {
      all[static_cast<pid_t>(std::stol(name))] = {parent, times};
    }
  }
  std::map<pid_t, ProcessTimes> tree;
  if (all.count(root) != 0) tree[root] = all[root].second;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, entry] : all) {
      if (tree.count(pid) == 0 && tree.count(entry.first) != 0) {
        tree[pid] = entry.second;
        grew = true;
      }
    }
  }
  return tree;
}

struct Sample {
  double cpu_percent = 0;   // of one core, the whole tree
  std::string by_process;   // the same, per process
  double page_growth_mib = 0;
};

bool is_page_process(const std::string& name) { return name.rfind("WebKitWebProces", 0) == 0; }

Sample sample_tree(pid_t root) {
  const auto before = process_tree(root);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(SAMPLE);
  const auto after = process_tree(root);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  Sample sample;
  long long page_before = 0, page_after = 0;
  for (const auto& [pid, times] : after) {
    const auto was = before.find(pid);
    const long long ticks = times.ticks - (was == before.end() ? 0 : was->second.ticks);
    const double percent = 100.0 * ticks / tick / elapsed;
    sample.cpu_percent += percent;
    char line[160];
    std::snprintf(line, sizeof line, "%s %.1f %%; ", times.name.c_str(), percent);
    sample.by_process += line;
    if (is_page_process(times.name) && was != before.end()) {
      page_before += was->second.rss_kib;
      page_after += times.rss_kib;
    }
  }
  sample.page_growth_mib = static_cast<double>(page_after - page_before) / 1024.0;
  return sample;
}

// Shift in the launcher's window: the page moves to its next phase.
void press_shift() {
  auto search = ChildProcess::start({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Valmorin"});
  if (!search || search->wait_for_exit(20s) != 0) {
    std::fprintf(stderr, "xdotool found no window (scripts/setup.sh installs xdotool)\n");
    std::exit(1);
  }
  const std::string window = search->output().substr(0, search->output().find('\n'));
  auto key = ChildProcess::start({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "shift"});
  if (key) key->wait_for_exit(20s);
}

// The page's next step, or its verdict when it failed before.
void expect_step(ChildProcess& launcher, const std::string& step) {
  for (auto line = launcher.wait_for_line("valmorin-test-", 180s); line;
       line = launcher.wait_for_line("valmorin-test-", 180s)) {
    if (*line == "valmorin-test-step: " + step) return;
    if (line->rfind("valmorin-test-verdict: ", 0) == 0) break;
  }
  std::fprintf(stderr, "the page never reached \"%s\": %s\n", step.c_str(), launcher.output().c_str());
  std::exit(1);
}

std::vector<double> numbers_after(const std::string& text, const std::string& key) {
  std::vector<double> values;
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(key + "=([0-9.,]+)"))) return values;
  std::stringstream list(found[1].str());
  for (std::string item; std::getline(list, item, ',');) values.push_back(std::stod(item));
  return values;
}

std::string listed(const std::vector<double>& values) {
  std::string text;
  for (double value : values) {
    char item[32];
    std::snprintf(item, sizeof item, "%s%.2f s", text.empty() ? "" : ", ", value);
    text += item;
  }
  return text;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr || !valmorin::bench::only_loopback()) {
    std::fprintf(stderr, "run it as scripts/isolated_display.sh %s [launcher]\n", "build/bench/music_rest_bench");
    return 2;
  }
  const std::string program = argc > 1 ? argv[1] : VALMORIN_BENCH_LAUNCHER;
  const auto home = std::filesystem::temp_directory_path() / ("valmorin-music-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const ChildProcess::Environment environment{
      {"HOME", home.string()},
      {"XDG_DATA_HOME", std::nullopt},
      {"XDG_CONFIG_HOME", std::nullopt},
      {"NO_AT_BRIDGE", "1"},
      // No sound server here: the engine's audio output falls back to a sink
      // that keeps time, as in the real-window tests.
      {"GST_PLUGIN_FEATURE_RANK", "pulsesink:NONE,alsasink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE"},
      {"VALMORIN_TEST_SCRIPT", std::string(VALMORIN_BENCH_DIR) + "/scripts/music_at_rest.js"},
  };
  auto launcher = ChildProcess::start({program}, environment);
  if (!launcher) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return 1;
  }
  expect_step(*launcher, "playing");
  std::this_thread::sleep_for(SETTLE);
  const Sample playing = sample_tree(launcher->pid());
  press_shift();
  expect_step(*launcher, "paused");
  std::this_thread::sleep_for(SETTLE);
  const Sample paused = sample_tree(launcher->pid());
  press_shift();
  expect_step(*launcher, "no-media");
  std::this_thread::sleep_for(SETTLE);
  const Sample no_media = sample_tree(launcher->pid());
  press_shift();
  const auto verdict = launcher->wait_for_line("valmorin-test-verdict: ", 60s);
  launcher->wait_for_exit(20s);
  std::filesystem::remove_all(home);
  if (!verdict || verdict->find("PASS") == std::string::npos) {
    std::fprintf(stderr, "the page's run failed: %s\n", launcher->output().c_str());
    return 1;
  }
  const auto imports = numbers_after(*verdict, "import");
  const auto removals = numbers_after(*verdict, "remove");

  std::printf("music at rest: %s\n", program.c_str());
  std::printf("  CPU, launcher and its page processes, %lld s samples after %lld s settling (%% of one core)\n",
              static_cast<long long>(SAMPLE.count()), static_cast<long long>(SETTLE.count()));
  std::printf("    built-in track playing: %6.1f %%  (goal <= 20 %%)   %s\n", playing.cpu_percent,
              playing.by_process.c_str());
  std::printf("    paused:                 %6.1f %%  (goal <= 3 %%)    %s\n", paused.cpu_percent,
              paused.by_process.c_str());
  std::printf("    no media (reference):   %6.1f %%                    %s\n", no_media.cpu_percent,
              no_media.by_process.c_str());
  std::printf("  page process memory growth over the paused sample: %+.1f MiB (goal <= 16 MiB)\n",
              paused.page_growth_mib);
  std::printf("  30 MiB personal track, import to playing: median %.2f s of %s (goal <= 3 s)\n", median(imports),
              listed(imports).c_str());
  std::printf("  \"Retirer\" to completion:                  median %.2f s of %s (goal <= 2 s)\n", median(removals),
              listed(removals).c_str());
  return 0;
}
