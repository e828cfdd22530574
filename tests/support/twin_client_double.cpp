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
//   --log FILE             append every input line to FILE
// It reports "ready", answers every command carrying an `id` with a positive
// "ack", and ends on "shutdown".
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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
       escaped = false;
  std::size_t flood = 0, long_line = 0, ready_after_ms = 0;
  std::vector<std::string> lines;
  std::string log;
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
    else if (arg == "--log") log = value();
  }

  if (grandchild) {
    const pid_t child = ::fork();
    if (child == 0) wait_for_ever();
    int death_signal = 0;
    ::prctl(PR_GET_PDEATHSIG, &death_signal);
    const std::string report = "grandchild " + std::to_string(child) + " pdeathsig " + std::to_string(death_signal);
    say(report);
    if (!log.empty()) append_to(log, report);
  }
  if (escaped) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      ::signal(SIGTERM, SIG_IGN);
      wait_for_ever();
    }
    const std::string report = "escaped " + std::to_string(child);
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
