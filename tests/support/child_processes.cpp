/*
 * Reads /proc to find this process's unreaped children, the processes whose command line holds a
 * text, and a process's parent. returns_within runs work on its own thread and uses a pipe to
 * learn whether the work returned in time.
 */
#include "support/child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/posix/unique_fd.h"

namespace valmorin::test {

std::vector<int> zombie_children() {
  std::vector<int> zombies;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may itself hold spaces and parentheses.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // std::stoi reads the leading pid digits and stops at the first space.
    if (state == 'Z' && parent == ::getpid()) zombies.push_back(std::stoi(line));
  }
  return zombies;
}

std::vector<int> processes_mentioning(const std::string& text) {
  std::vector<int> found;
  std::error_code error;
  // Processes come and go while the list is read: an error ends the reading
  // instead of throwing.
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Only all-digit entries are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;  // "self" and the like
    std::ifstream in(entry->path() / "cmdline", std::ios::binary);
    // Arguments in cmdline are separated by NUL bytes, so a text spanning two arguments has to
    // include that NUL.
    const std::string command_line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (command_line.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  char state = 0;
  int parent = -1;
  // Skips the state and reads the parent id. A vanished process leaves empty text, so the ')'
  // search fails and -1 is returned.
  return std::sscanf(text.c_str() + name_end + 1, " %c %d", &state, &parent) == 2 ? parent : -1;
}

bool returns_within(const std::function<void()>& work, std::chrono::milliseconds limit,
                    const std::function<void()>& rescue) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  platform::UniqueFd done_read(ends[0]), done_write(ends[1]);
  std::thread worker([&] {
    work();
    // Closing the write end makes the read end report end of file, which is what poll below waits
    // for.
    done_write.reset();
  });
  pollfd done{.fd = done_read.get(), .events = POLLIN, .revents = 0};
  // True only when the pipe signalled within the limit, that is, when the work returned in time.
  const bool returned = ::poll(&done, 1, static_cast<int>(limit.count())) == 1;
  // rescue has to make the work return; otherwise the join below blocks.
  if (!returned) rescue();
  worker.join();
  return returned;
}

}  // namespace valmorin::test
