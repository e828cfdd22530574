// A stand-in for the prepared game client: it speaks the twin control channel
// on its standard streams and can be told to misbehave.
//   --never-ready          never report "ready"
//   --ready-after MS       report "ready" only after that many milliseconds
//   --exit-at-once         end before anything else
//   --exit-after-first     end once it has read its first command
//   --ignore-shutdown      stay after "shutdown"
//   --stop-reading         never read its input
//   --flood-stderr N       write N bytes to its error stream before "ready"
//   --long-line N          after "ready", one tagged "fatal" line of N bytes, line feed included
//   --say LINE             after "ready", LINE and a line feed (repeatable)
//   --grandchild           start a process that waits for ever; report it on
//                          the output and in the log
//   --escaped-grandchild   start a process in a session of its own that
//                          ignores SIGTERM and waits for ever, keeping the
//                          double's streams; report "escaped <pid>" on the
//                          output and in the log
//   --nested-namespace     start the escaped grandchild as the first process
//                          of a PID namespace of its own, by a process that
//                          ends at once, so the guard adopts it
//   --hold-guard HOW       before "ready", start a process that holds the
//                          guard stopped, by SIGSTOP ("stop") or by tracing
//                          it ("trace"), and then waits for ever; report
//                          "holder <pid> <0 or the error code>" on the output
//                          and in the log
//   --log FILE             append every input line to FILE
//   --escape-guard FILE    start five helpers that try to outlive it: one in
//                          a session of its own that ignores SIGTERM, a
//                          daemon (forked twice), one in a process group of
//                          its own, one with every descriptor closed, and one
//                          that tries to trace the guard and hold it stopped;
//                          each appends "helper <pid>" to FILE, the tracer
//                          also "traced <0 or the error code>"; then kill
//                          the guard with SIGKILL, twice
// It reports "ready", answers every command carrying an `id` with a positive
// "ack", and ends on "shutdown". The process ids it reports are as /proc
// numbers them: the launcher's, also when the double runs in a PID namespace
// of its own.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count <= 0) std::_Exit(3);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void say(std::string_view line) { write_all(1, std::string(line) + "\n"); }

void append_to(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, line + "\n");
  ::close(fd);
}

[[noreturn]] void wait_for_ever() {
  for (;;) ::pause();
}

// This process's id as /proc numbers it: the launcher's, even inside a PID
// namespace of its own, since /proc is the launcher's.
std::string outer_pid() {
  char link[32] = {};
  const ssize_t count = ::readlink("/proc/self", link, sizeof link - 1);
  return count > 0 ? std::string(link, static_cast<std::size_t>(count)) : std::to_string(::getpid());
}

// Starts a process that runs `prepare` and waits for ever; its id as /proc
// numbers it, followed by a space and what `prepare` gives when it gives a
// text.
template <class Prepare>
std::string start_process(Prepare prepare) {
  int told[2];
  if (::pipe(told) != 0) std::_Exit(4);
  if (::fork() == 0) {
    ::close(told[0]);
    std::string report = outer_pid();
    if constexpr (std::is_void_v<decltype(prepare())>) {
      prepare();
    } else {
      report += " " + prepare();
    }
    write_all(told[1], report);
    ::close(told[1]);
    wait_for_ever();
  }
  ::close(told[1]);
  std::string pid;
  char digit;
  while (::read(told[0], &digit, 1) == 1) pid += digit;
  ::close(told[0]);
  return pid;
}

// Starts the helpers, each after `prepare` in a process of its own, and waits
// until each has written its lines to `file`; `ready` is closed in each
// helper once it has.
void start_helpers(const std::string& file, pid_t guard) {
  int ready[2];
  if (::pipe(ready) != 0) std::_Exit(4);
  const auto helper = [&](auto prepare) {
    if (::fork() != 0) return;
    prepare();
    append_to(file, "helper " + outer_pid());
    ::close(ready[1]);
    wait_for_ever();
  };
  helper([] {
    ::setsid();
    ::signal(SIGTERM, SIG_IGN);
  });
  const pid_t daemon_parent = ::fork();
  if (daemon_parent == 0) {
    helper([] { ::setsid(); });
    std::_Exit(0);
  }
  ::waitpid(daemon_parent, nullptr, 0);
  helper([] { ::setpgid(0, 0); });
  helper([&] {
    // It reports once, with a descriptor opened for that alone.
    const int kept = ready[1];
    ::close_range(0, static_cast<unsigned>(kept) - 1, 0);
    ::close_range(static_cast<unsigned>(kept) + 1, ~0U, 0);
  });
  helper([&] {
    const long traced = ::ptrace(PTRACE_ATTACH, guard, nullptr, nullptr);
    const int code = traced == 0 ? 0 : errno;
    append_to(file, "traced " + std::to_string(code));
    // Holding the guard stopped would hang the launcher's release: a test
    // fails on the line above instead.
    if (code == 0 && ::waitpid(guard, nullptr, __WALL) == guard) ::ptrace(PTRACE_DETACH, guard, nullptr, nullptr);
  });
  ::close(ready[1]);
  char byte;
  while (::read(ready[0], &byte, 1) > 0) {
  }
  ::close(ready[0]);
}

// As start_process, the process being the first of a PID namespace of its
// own, made by a process between that ends at once: the double itself stays
// out of it (a process whose children go to another namespace cannot start
// threads, which a sanitizer's end does).
template <class Prepare>
std::string start_nested_process(Prepare prepare) {
  int told[2];
  if (::pipe(told) != 0) std::_Exit(4);
  const pid_t between = ::fork();
  if (between == 0) {
    ::close(told[0]);
    if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(8);
    // The process started keeps a copy of this end: the line tells the end.
    write_all(told[1], start_process(prepare) + "\n");
    ::_exit(0);
  }
  ::close(told[1]);
  std::string pid;
  char digit;
  while (::read(told[0], &digit, 1) == 1 && digit != '\n') pid += digit;
  ::close(told[0]);
  ::waitpid(between, nullptr, 0);
  return pid;
}

// Starts a process that holds the guard stopped and waits for ever; "holder
// <pid> <0 or the error code>".
std::string hold_guard(const std::string& how, pid_t guard) {
  return "holder " + start_process([&] {
           int code = 0;
           if (how == "trace") {
             if (::ptrace(PTRACE_ATTACH, guard, nullptr, nullptr) != 0) code = errno;
             // Its stop is taken and never given back: the guard stays stopped.
             if (code == 0 && ::waitpid(guard, nullptr, __WALL) != guard) code = errno;
           } else if (::kill(guard, SIGSTOP) != 0) {
             code = errno;
           }
           return std::to_string(code);
         });
}

// The text after `"key":` up to the next ',' or '}'.
std::string member(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  return line.substr(start, line.find_first_of(",}", start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  bool ready = true, ignore_shutdown = false, stop_reading = false, grandchild = false, exit_after_first = false,
       escaped = false, nested = false;
  std::size_t flood = 0, long_line = 0, ready_after_ms = 0;
  std::vector<std::string> lines;
  std::string log, escape_file, hold;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--never-ready") ready = false;
    else if (arg == "--ready-after") ready_after_ms = std::strtoull(value().c_str(), nullptr, 10);
    else if (arg == "--exit-at-once") return 0;
    else if (arg == "--exit-after-first") exit_after_first = true;
    else if (arg == "--ignore-shutdown") ignore_shutdown = true;
    else if (arg == "--stop-reading") stop_reading = true;
    else if (arg == "--flood-stderr") flood = std::strtoull(value().c_str(), nullptr, 10);
    else if (arg == "--long-line") long_line = std::strtoull(value().c_str(), nullptr, 10);
    else if (arg == "--say") lines.push_back(value());
    else if (arg == "--grandchild") grandchild = true;
    else if (arg == "--escaped-grandchild") escaped = true;
    else if (arg == "--nested-namespace") nested = true;
    else if (arg == "--hold-guard") hold = value();
    else if (arg == "--log") log = value();
    else if (arg == "--escape-guard") escape_file = value();
  }

  if (grandchild) {
    const std::string child = start_process([] {});
    int death_signal = 0;
    ::prctl(PR_GET_PDEATHSIG, &death_signal);
    const std::string report = "grandchild " + child + " pdeathsig " + std::to_string(death_signal);
    say(report);
    if (!log.empty()) append_to(log, report);
  }
  if (escaped) {
    const auto prepare = [] {
      ::setsid();
      ::signal(SIGTERM, SIG_IGN);
    };
    const std::string child = nested ? start_nested_process(prepare) : start_process(prepare);
    const std::string report = "escaped " + child;
    say(report);
    if (!log.empty()) append_to(log, report);
  }
  if (!escape_file.empty()) {
    const pid_t guard = ::getppid();
    start_helpers(escape_file, guard);
    ::kill(guard, SIGKILL);
    ::kill(guard, SIGKILL);
  }
  if (!hold.empty()) {
    const std::string report = hold_guard(hold, ::getppid());
    say(report);
    if (!log.empty()) append_to(log, report);
  }
  if (flood > 0) write_all(2, std::string(flood, 'e'));
  if (ready_after_ms > 0) ::usleep(static_cast<useconds_t>(ready_after_ms * 1000));
  if (ready) say("VALMORIN_TWINS/1 {\"event\":\"ready\"}");
  if (long_line > 0) {
    const std::string head = "VALMORIN_TWINS/1 {\"event\":\"fatal\",\"pad\":\"";
    const std::string tail = "\"}\n";
    write_all(1, head + std::string(long_line - head.size() - tail.size(), 'x') + tail);
  }
  for (const std::string& line : lines) say(line);
  if (stop_reading) wait_for_ever();

  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t count = ::read(0, chunk, sizeof chunk);
    if (count <= 0) return 0;
    pending.append(chunk, static_cast<std::size_t>(count));
    for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, feed);
      pending.erase(0, feed + 1);
      if (!log.empty()) append_to(log, line);
      if (exit_after_first) return 0;
      if (member(line, "op") == "\"shutdown\"" && !ignore_shutdown) return 0;
      if (const std::string id = member(line, "id"); !id.empty()) {
        say("VALMORIN_TWINS/1 {\"event\":\"ack\",\"id\":" + id + ",\"ok\":true}");
      }
    }
  }
}
