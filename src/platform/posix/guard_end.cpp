#include "platform/posix/guard_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/child_guard.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

namespace {

using Clock = std::chrono::steady_clock;

UniqueFd process_handle(pid_t pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

// Whether the process of `handle` has ended by `deadline`.
bool ends_by(const UniqueFd& handle, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ended{.fd = handle.get(), .events = POLLIN, .revents = 0};
    const int count = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (count > 0) return true;
    if (count == 0 || errno != EINTR) return false;
  }
}

// Whether `pid` is now a living (not ended) child of `parent`.
bool living_child_of(pid_t pid, pid_t parent) {
  const UniqueFd stat(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!stat) return false;
  char text[512];
  const ssize_t count = ::read(stat.get(), text, sizeof text - 1);
  if (count <= 0) return false;
  text[count] = '\0';
  // The name, in parentheses, may hold anything: the fields follow its last ')'.
  const std::string_view fields(text, static_cast<std::size_t>(count));
  const std::size_t name_end = fields.rfind(')');
  if (name_end == std::string_view::npos) return false;
  char state = 0;
  int listed_parent = -1;
  if (std::sscanf(text + name_end + 1, " %c %d", &state, &listed_parent) != 2) return false;
  return listed_parent == parent && state != 'Z' && state != 'X';
}

// Kills the processes below a child subreaper guard that may be stopped or
// traced and so neither kills nor reaps: its children, then those it adopts
// from them as they die, until none lives or the deadline. Only a living
// child of the guard is killed, through a handle taken before the check: an
// id that a guard still running has reaped may name another process.
void kill_below(pid_t guard, Clock::time_point deadline) {
  const std::string path = "/proc/" + std::to_string(guard) + "/task/" + std::to_string(guard) + "/children";
  const UniqueFd children(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!children) return;
  while (Clock::now() < deadline) {
    std::vector<UniqueFd> killed;
    for_each_child(children.get(), [&](pid_t pid) {
      UniqueFd process = process_handle(pid);
      if (!process || !living_child_of(pid, guard)) return;
      if (::syscall(SYS_pidfd_send_signal, process.get(), SIGKILL, nullptr, 0) == 0) killed.push_back(std::move(process));
    });
    if (killed.empty()) return;
    // Their children are the guard's once they have ended.
    for (const UniqueFd& process : killed) (void)ends_by(process, deadline);
  }
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
  }
}

}  // namespace

void end_guard(pid_t guard, bool namespaced) {
  const Clock::time_point asked = Clock::now();
  const UniqueFd handle = process_handle(guard);
  if (!handle || !ends_by(handle, asked + GUARD_END_BOUND)) {
    if (!namespaced) kill_below(guard, Clock::now() + HELD_GUARD_CLEARING_BOUND);
    // Not reaped yet, its id names it. SIGKILL reaches it stopped or traced.
    ::kill(guard, SIGKILL);
  }
  reap(guard);
}

}  // namespace valmorin::platform
