#include "platform/posix/child_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace valmorin::platform {

namespace {

void report(int fd, GuardReport::Kind kind, int value) {
  const GuardReport record{.kind = kind, .value = value};
  while (::write(fd, &record, sizeof record) < 0 && errno == EINTR) {
  }
}

// Closes every descriptor but the five kept (all distinct).
void close_all_but(int (&kept)[5]) {
  for (int i = 1; i < 5; ++i) {
    for (int j = i; j > 0 && kept[j - 1] > kept[j]; --j) {
      const int swapped = kept[j];
      kept[j] = kept[j - 1];
      kept[j - 1] = swapped;
    }
  }
  unsigned next = 0;
  for (const int fd : kept) {
    if (static_cast<unsigned>(fd) > next) ::close_range(next, static_cast<unsigned>(fd) - 1, 0);
    next = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(next, ~0U, 0);
}

// The error code, or 0.
int write_text(int fd, const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  if (::write(fd, text, length) != static_cast<ssize_t>(length)) return errno != 0 ? errno : EIO;
  return 0;
}

// The guard's user and group keep their ids inside its user namespace, so the
// files the child writes keep their owner. The group map is refused while
// setgroups may still be called; the child keeps the groups it has.
int map_own_ids(const GuardPlan& plan) {
  // A guard forked from a launcher that cannot be inspected cannot either, so
  // its /proc files belong to root, which its new namespace does not map:
  // they are opened while it can be, for as short as three opens. The rights
  // to write them are the opener's, checked at the open.
  ::prctl(PR_SET_DUMPABLE, 1);
  const char* const paths[3] = {"/proc/self/setgroups", "/proc/self/uid_map", "/proc/self/gid_map"};
  int files[3] = {-1, -1, -1};
  int code = 0;
  for (int i = 0; i < 3 && code == 0; ++i) {
    files[i] = ::open(paths[i], O_WRONLY | O_CLOEXEC);
    if (files[i] < 0) code = errno;
  }
  ::prctl(PR_SET_DUMPABLE, 0);
  const char* const texts[3] = {"deny", plan.user_map, plan.group_map};
  for (int i = 0; i < 3 && code == 0; ++i) code = write_text(files[i], texts[i]);
  for (const int file : files) {
    if (file >= 0) ::close(file);
  }
  return code;
}

// A number of the "NSpid:" line of a process's status, which lists its ids
// from the namespace of /proc (the launcher's) inward: the one at `level`, or
// with a negative `level` how many there are. -1 when it cannot be read.
pid_t namespace_pid(const char* status_path, int level) {
  const int status = ::open(status_path, O_RDONLY | O_CLOEXEC);
  if (status < 0) return -1;
  // A small machine reading the text as it comes: the start of a line, the
  // line's name, then its numbers.
  static constexpr char NAME[] = "NSpid:";
  std::size_t matched = 0;  // characters of NAME matched at the start of this line
  bool at_line_start = true, in_numbers = false, line_done = false;
  pid_t number = -1, found = -1;
  int index = 0;
  const auto take = [&] {
    if (number < 0) return;
    if (index == level) found = number;
    ++index;
    number = -1;
  };
  char chunk[512];
  while (!line_done) {
    const ssize_t count = ::read(status, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (ssize_t i = 0; i < count && !line_done; ++i) {
      const char c = chunk[i];
      if (in_numbers) {
        if (c >= '0' && c <= '9') {
          number = (number < 0 ? 0 : number * 10) + (c - '0');
          continue;
        }
        take();
        line_done = c == '\n';
        continue;
      }
      if (c == '\n') {
        at_line_start = true;
        matched = 0;
        continue;
      }
      if (at_line_start && c == NAME[matched]) {
        if (++matched == sizeof NAME - 1) in_numbers = true;
        continue;
      }
      at_line_start = false;
    }
  }
  ::close(status);
  if (in_numbers) take();
  if (!in_numbers) return -1;
  return level < 0 ? index : found;
}

// The id in the guard's own PID namespace of a child that /proc lists by its
// id in the launcher's: the number at the guard's level, which is also that
// of a child that made a namespace of its own further in. -1 when it cannot
// be read.
pid_t namespace_pid(pid_t listed, int guard_level) {
  char path[32] = "/proc/";
  char digits[16];
  int digit_count = 0;
  for (pid_t rest = listed; rest > 0 && digit_count < 16; rest /= 10) {
    digits[digit_count++] = static_cast<char>('0' + rest % 10);
  }
  std::size_t at = 6;
  while (digit_count > 0) path[at++] = digits[--digit_count];
  for (const char c : {'/', 's', 't', 'a', 't', 'u', 's', '\0'}) path[at++] = c;
  return namespace_pid(path, guard_level);
}

[[noreturn]] void become_child(const GuardPlan& plan, pid_t guard) {
  int code = plan.refuse_binding ? EPERM : 0;
  // A group of its own, and death with the guard, which is single-threaded:
  // its death signal cannot come from a thread that merely ended.
  if (code == 0 && (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)) code = errno;
  if (code != 0) {
    report(plan.report, GuardReport::binding_failed, code);
    ::_exit(127);
  }
  // The guard may have ended before the death signal was armed.
  if (::getppid() != guard) ::_exit(127);
  if (plan.refuse_program) code = EPERM;
  if (code == 0 && (::dup2(plan.input, 0) < 0 || ::dup2(plan.output, 1) < 0 || ::dup2(plan.error, 2) < 0)) {
    code = errno;
  }
  // Whatever else is open (the report end above all) is closed by the exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (code == 0 && ::chdir(plan.folder) != 0) code = errno;
  if (code == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    code = errno;
  }
  report(plan.report, GuardReport::program_failed, code);
  ::_exit(127);
}

// Until the launcher asks for the teardown (a byte), ends (the end of the
// control stream) or the guard is told to end by a signal. Children that
// were adopted and have ended are reaped meanwhile; the client is not, so
// its id keeps naming it until the teardown. `client` is its id as listed.
void serve(int control, int signals, int children, pid_t client, bool namespaced) {
  // The guard is the first process of its namespace: its own level is its
  // last one, one in from the launcher's where that cannot be read.
  const pid_t levels = namespaced ? namespace_pid("/proc/self/status", -1) : -1;
  const int level = levels > 1 ? static_cast<int>(levels) - 1 : 1;
  for (;;) {
    pollfd watched[2] = {{.fd = control, .events = POLLIN, .revents = 0},
                         {.fd = signals, .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if (watched[1].revents == 0) continue;
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) != sizeof info) continue;
    if (info.ssi_signo != SIGCHLD) return;
    for_each_child(children, [client, namespaced, level](pid_t listed) {
      if (listed == client) return;
      const pid_t pid = namespaced ? namespace_pid(listed, level) : listed;
      if (pid > 0) ::waitpid(pid, nullptr, WNOHANG | __WALL);
    });
  }
}

// Kills every process below the guard. A killed child's own children are
// adopted by the guard before the child can be reaped, so each round lists
// them; the rounds end when no child is left at all.
void tear_down(int children, pid_t client) {
  ::kill(-client, SIGKILL);
  ::kill(client, SIGKILL);
  for (;;) {
    for_each_child(children, [](pid_t pid) { ::kill(pid, SIGKILL); });
    if (::waitpid(-1, nullptr, __WALL) < 0 && errno == ECHILD) return;
    while (::waitpid(-1, nullptr, WNOHANG | __WALL) > 0) {
    }
  }
}

}  // namespace

void run_guard(const GuardPlan& plan) {
  // Nothing else of the launcher's stays open here, another guard's control
  // end above all, or that guard would never see the launcher end.
  int kept[5] = {plan.input, plan.output, plan.error, plan.report, plan.control};
  close_all_but(kept);
  if (plan.user_map != nullptr) {
    if (const int code = map_own_ids(plan); code != 0) {
      report(plan.report, GuardReport::namespace_refused, code);
      ::_exit(1);
    }
  }
  // No process may trace the guard and hold it stopped, nor read the
  // launcher's memory that it copies, even where the launcher itself could be.
  ::prctl(PR_SET_DUMPABLE, 0);
  // A group of its own: a terminal's signals to the launcher's group pass it.
  ::setpgid(0, 0);
  sigset_t watched;
  sigemptyset(&watched);
  for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&watched, signal);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);

  int code = plan.refuse_guard ? EPERM : 0;
  // The first process of a PID namespace adopts every orphan inside already.
  if (code == 0 && !plan.namespaced && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) code = errno;
  const int children = code == 0 ? ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC) : -1;
  if (code == 0 && children < 0) code = errno;
  const int signals = code == 0 ? ::signalfd(-1, &watched, SFD_CLOEXEC) : -1;
  if (code == 0 && signals < 0) code = errno;
  if (code != 0) {
    report(plan.report, GuardReport::guard_failed, code);
    ::_exit(1);
  }

  const pid_t guard = ::getpid();
  // _Fork: no fork handlers, which may take locks that the launcher's other
  // threads held when the guard was forked.
  const pid_t client = ::_Fork();
  if (client == 0) become_child(plan, guard);
  if (client < 0) {
    report(plan.report, GuardReport::program_failed, errno);
    ::_exit(1);
  }
  // The launcher knows the client by its id in the launcher's namespace,
  // which /proc lists: the guard's only child yet.
  pid_t listed = plan.namespaced ? -1 : client;
  if (plan.namespaced) for_each_child(children, [&listed](pid_t pid) { listed = pid; });
  if (listed <= 0) {
    report(plan.report, GuardReport::guard_failed, ECHILD);
    ::_exit(1);
  }
  report(plan.report, GuardReport::client_started, listed);
  // The child's ends stay with the child only, so the launcher sees the end
  // of its output when it and what it started are gone.
  for (const int fd : {plan.report, plan.input, plan.output, plan.error}) ::close(fd);
  serve(plan.control, signals, children, listed, plan.namespaced);
  // In its own namespace, the guard's end makes the kernel kill every process
  // inside, and the launcher sees that end only once they are all gone.
  if (!plan.namespaced) tear_down(children, client);
  ::_exit(0);
}

}  // namespace valmorin::platform
