/*
 * Finds the helper processes a test expects to outlive their launcher and watches them through
 * pidfds. The helpers' report file is reread until it holds every id and the tracer's outcome, and
 * only then is a handle opened on each id. Polling those handles tells which helpers still run,
 * and the destructor kills through them.
 */
#include "support/escaping_helpers.h"

#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/eventually.h"

namespace valmorin::test {

namespace {

// A pidfd polls readable once its process has ended; the zero timeout makes this a look that never
// waits.
bool has_ended(const platform::UniqueFd& handle) {
  pollfd ended{.fd = handle.get(), .events = POLLIN, .revents = 0};
  return ::poll(&ended, 1, 0) == 1;
}

}  // namespace

// The probe child leaves at once through exit_group; a refused clone3 gives false, and waitpid
// reaps the child so it leaves no zombie.
bool system_grants(int namespaces) {
  // Made as the guard is: a fork of this threaded process, into the namespaces.
  clone_args probe_namespaces{};
  probe_namespaces.flags = static_cast<std::uint64_t>(namespaces);
  probe_namespaces.exit_signal = SIGCHLD;
  const auto probe = static_cast<pid_t>(::syscall(SYS_clone3, &probe_namespaces, sizeof probe_namespaces));
  if (probe == 0) ::syscall(SYS_exit_group, 0);
  if (probe < 0) return false;
  int status = 0;
  return ::waitpid(probe, &status, 0) == probe;
}

EscapingHelpers::~EscapingHelpers() {
  // A pidfd names only the process it was opened on, so a pid reused by another process is not
  // hit.
  for (const auto& handle : handles_) ::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0);
}

bool EscapingHelpers::wait_for_reports(std::chrono::milliseconds limit) {
  std::vector<int> helpers;
  const bool reported = eventually(
      [&] {
        // Each look starts over and rereads the whole file, so a half-written file only fails this
        // look and counts nothing twice.
        helpers.clear();
        traced_ = -1;
        std::ifstream lines(file_);
        std::string word;
        for (int value = 0; lines >> word >> value;) {
          if (word == "helper") helpers.push_back(value);
          if (word == "traced") traced_ = value;
        }
        return helpers.size() == COUNT && traced_ >= 0;
      },
      limit);
  if (!reported) return false;
  // Handles are taken only once every id is known; pidfd_open fails for a process that has already
  // ended, and the check below turns that into false.
  for (const int pid : helpers) handles_.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  for (const auto& handle : handles_) {
    if (!handle.valid()) return false;
  }
  return true;
}

std::size_t EscapingHelpers::alive_after(std::chrono::milliseconds limit) const {
  const auto alive = [this] {
    std::size_t count = 0;
    for (const auto& handle : handles_) count += !has_ended(handle);
    return count;
  };
  (void)eventually([&] { return alive() == 0; }, limit);
  return alive();
}

}  // namespace valmorin::test
