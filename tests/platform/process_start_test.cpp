/*
 * Tests start_process: arguments passed whole without a shell, ended children reaped, the child's
 * folder, session and signal state, and the error text for a missing program. The calls return
 * without waiting for the child, so each test polls with 10 ms sleeps until a file appears or the
 * process count settles.
 */
#include "platform/process_start.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace valmorin::platform {
namespace {

// Children of this process, running or ended and not reaped.
int children() {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  // Returning -1 makes the zombie check fail instead of passing on an unreadable /proc.
  if (proc == nullptr) return -1;
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    // Entries with no readable stat are skipped, such as non-process entries or processes that
    // ended meanwhile.
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after ")".
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    int parent = 0;
    // After the name come the state and then the parent pid.
    rest >> state >> parent;
    if (parent == ::getpid()) ++count;
  }
  ::closedir(proc);
  return count;
}

TEST(StartProcess, PassesEachArgumentWholeWithoutAShell) {
  test::TempDir dir;
  const auto out = dir.path() / "out";
  // sh receives the address as its $0: if anything split or interpreted it,
  // the file would not hold it unchanged.
  const std::string address = "https://exemple.fr/a b;touch x&c=$(id)";
  ASSERT_TRUE(start_process({.argv = {"sh", "-c", "printf '%s' \"$0\" > \"$1\"", address, out.string()},
                             .search_path = true,
                             .working_folder = std::nullopt,
                             .new_session = false})
                  .ok());
  std::string written;
  // The loop polls for up to about 2 s (200 × 10 ms) until the child writes the file.
  for (int i = 0; i < 200 && written.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (auto content = read_whole_file(out)) written = *content;
  }
  EXPECT_EQ(written, address);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(StartProcess, EndedChildrenAreReaped) {
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(
        start_process({.argv = {"true"}, .search_path = true, .working_folder = std::nullopt, .new_session = false})
            .ok());
  // An unreaped child would stay behind as a zombie for good.
  int left = -1;
  // Starting at -1 makes the loop run at least once; it waits up to about 3 s for the count to
  // reach zero.
  for (int i = 0; i < 300 && left != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = children();
  }
  EXPECT_EQ(left, 0);
}

TEST(StartProcess, RunsInItsFolderAndSessionWithDefaultSignals) {
  test::TempDir dir;
  const auto folder = dir.path() / "jeu";
  std::filesystem::create_directory(folder);
  const auto script = dir.path() / "report.sh";
  // grep and cut inherit the shell's signal state and session.
  ASSERT_TRUE(write_whole_file(script,
                               "#!/bin/sh\n"
                               "pwd > report.part\n"
                               "grep -E '^(SigIgn|SigBlk)' /proc/self/status >> report.part\n"
                               "cut -d' ' -f6 /proc/self/stat >> report.part\n"
                               "mv report.part report\n")
                  .ok());
  // The script is run directly (search_path false) through its #! line, so it must be executable.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  // The launcher ignores SIGPIPE; a blocked signal shows the mask is reset too.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t previous_mask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
  // The child inherits the ignored SIGPIPE and the blocked SIGUSR1 unless start_process resets
  // them; both are restored right after so later code is unaffected.
  auto started =
      start_process({.argv = {script.string()}, .search_path = false, .working_folder = folder, .new_session = true});
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(started.ok()) << started.error();

  std::string report;
  // The script renames report.part only when done, so a non-empty report is complete.
  for (int i = 0; i < 300 && report.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (auto content = read_whole_file(folder / "report")) report = *content;
  }
  // Lines: the folder, SigBlk and SigIgn (the kernel's order), the session.
  std::istringstream lines(report);
  std::string cwd, blocked_line, ignored_line, session;
  std::getline(lines, cwd);
  std::getline(lines, blocked_line);
  std::getline(lines, ignored_line);
  std::getline(lines, session);
  // The line must start with "Name:\t" and the rest is read as hex, so "SigBlk:\t0000000000000000"
  // gives 0.
  auto mask = [](const std::string& line, const std::string& name) {
    EXPECT_EQ(line.rfind(name + ":\t", 0), 0u) << line;
    return std::stoull(line.substr(name.size() + 2), nullptr, 16);
  };
  EXPECT_EQ(cwd, folder.string());
  // Signal n is bit n-1 of the mask.
  EXPECT_EQ(mask(ignored_line, "SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(mask(blocked_line, "SigBlk"), 0u);
  // Field 6 of /proc/self/stat is the session id, which differs from the test's own only if the
  // child started a new session.
  EXPECT_NE(session, std::to_string(::getsid(0)));
  EXPECT_FALSE(session.empty());
}

TEST(StartProcess, AMissingProgramGivesTheSystemsText) {
  auto started = start_process({.argv = {"valmorin-no-such-program"},
                                .search_path = true,
                                .working_folder = std::nullopt,
                                .new_session = false});
  ASSERT_FALSE(started.ok());
  // The text is the system's description of errno followed by its number; ENOENT is 2.
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace valmorin::platform
