#include "platform/process_start.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

namespace valmorin::platform {

namespace {

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<void> start_detached_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // glibc's posix_spawnp reports a failed exec (no such program) as its result.
  if (int code = ::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ); code != 0) {
    return fail(os_error_text(code));
  }
  try {
    std::thread(reap, pid).detach();
  } catch (const std::system_error&) {
    reap(pid);  // no thread to spare: wait here rather than leave a zombie
  }
  return {};
}

}  // namespace valmorin::platform
