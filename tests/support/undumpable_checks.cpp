#include "support/undumpable_checks.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace valmorin::test {

void become_nobody() {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
      ::setresuid(NOBODY, NOBODY, NOBODY) != 0) {
    ::_exit(100);
  }
  // A change of user makes a process undumpable; an exec would undo that.
  ::prctl(PR_SET_DUMPABLE, 1);
}

AccessAsNobody access_as_nobody(pid_t pid) {
  const std::string memory_path = "/proc/" + std::to_string(pid) + "/mem";
  const pid_t other = ::fork();
  if (other == 0) {
    become_nobody();
    // Seized, not attached: it is not stopped, and is let go with the tracer.
    const bool traced = ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0;
    const bool read = ::open(memory_path.c_str(), O_RDONLY) >= 0;
    ::_exit((traced ? 1 : 0) | (read ? 2 : 0));
  }
  int status = 0;
  if (other < 0 || ::waitpid(other, &status, 0) != other || !WIFEXITED(status) ||
      WEXITSTATUS(status) > 3) {
    return {.traced = true, .memory_read = true};
  }
  return {.traced = (WEXITSTATUS(status) & 1) != 0, .memory_read = (WEXITSTATUS(status) & 2) != 0};
}

bool cores_go_to_the_working_folder() {
  std::ifstream pattern("/proc/sys/kernel/core_pattern");
  std::string text;
  std::getline(pattern, text);
  return text == "core";
}

bool holds_a_core_file(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("core")) return true;
  }
  return false;
}

}  // namespace valmorin::test
