#pragma once
// The guard process between the launcher and a grouped child. It adopts
// every process that the child starts and that loses its parent, wherever it
// moved its group or session, and kills and reaps them all, the child
// included, when the launcher releases the child or ends. Where the system
// grants it, the guard is the first process of a PID namespace of its own: no
// process inside can kill it, and its end makes the kernel kill every process
// inside. Elsewhere it is a child subreaper, which a child that kills it
// escapes. It is a fork of a threaded launcher that never execs: only
// async-signal-safe calls run in it.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>

namespace valmorin::platform {

// What the guard and the child tell the launcher through the report pipe,
// one record per write (shorter than PIPE_BUF, so never split).
struct GuardReport {
  enum Kind : std::int32_t {
    client_started,  // value: the child's process id
    guard_failed,    // value: the system's error code
    binding_failed,
    program_failed,
    namespace_refused,  // value: the system's error code; the start goes on without the namespaces
  };
  std::int32_t kind = 0;
  std::int32_t value = 0;
};

// Every descriptor is above the standard ones.
struct GuardPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* folder;
  int input;    // the child's ends of its three pipes
  int output;
  int error;
  int report;   // write end, to the launcher; closed by the child's exec
  int control;  // read end: a byte or the end of the stream asks for the teardown
  // Whether the guard is the first process of a new PID namespace.
  bool namespaced;
  // In a new user namespace, the lines that map the launcher's user and group
  // to themselves; null otherwise.
  const char* user_map;
  const char* group_map;
  // Tests: the step that fails as if the system had refused it (EPERM).
  bool refuse_guard;
  bool refuse_binding;
  bool refuse_program;
};

// Calls `visit` with the id of every child of a process (`children`: its
// /proc task's "children" file), living or ended and not yet reaped, as the
// kernel lists them now: as the launcher's PID namespace numbers them, which
// /proc shows. The list is read afresh each time. Async-signal-safe.
template <class Visit>
void for_each_child(int children, Visit visit) {
  if (::lseek(children, 0, SEEK_SET) != 0) return;
  char chunk[512];
  pid_t pid = 0;
  for (;;) {
    const ssize_t count = ::read(children, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (chunk[i] >= '0' && chunk[i] <= '9') {
        pid = pid * 10 + (chunk[i] - '0');
      } else if (pid > 0) {
        visit(pid);
        pid = 0;
      }
    }
  }
  if (pid > 0) visit(pid);
}

// Runs in the guard process; never returns.
[[noreturn]] void run_guard(const GuardPlan& plan);

}  // namespace valmorin::platform
