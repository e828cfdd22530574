#include "platform/process_start.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
  if (proc == nullptr) return -1;
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after ")".
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) ++count;
  }
  ::closedir(proc);
  return count;
}

TEST(StartDetachedProcess, PassesEachArgumentWholeWithoutAShell) {
  test::TempDir dir;
  const auto out = dir.path() / "out";
  // sh receives the address as its $0: if anything split or interpreted it,
  // the file would not hold it unchanged.
  const std::string address = "https://exemple.fr/a b;touch x&c=$(id)";
  ASSERT_TRUE(start_detached_process({"sh", "-c", "printf '%s' \"$0\" > \"$1\"", address, out.string()}).ok());
  std::string written;
  for (int i = 0; i < 200 && written.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (auto content = read_whole_file(out)) written = *content;
  }
  EXPECT_EQ(written, address);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(StartDetachedProcess, EndedChildrenAreReaped) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(start_detached_process({"true"}).ok());
  // An unreaped child would stay behind as a zombie for good.
  int left = -1;
  for (int i = 0; i < 300 && left != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = children();
  }
  EXPECT_EQ(left, 0);
}

TEST(StartDetachedProcess, AMissingProgramGivesTheSystemsText) {
  auto started = start_detached_process({"valmorin-no-such-program"});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace valmorin::platform
