/*
 * Starts a program with posix_spawn, with its standard output sent into a pipe that the test
 * reads. read_output is the one place that polls and reads the pipe. wait_for_line and
 * wait_for_exit both call it against a deadline, while output_ and scanned_ carry the text read
 * and how far lines were matched between calls. The destructor kills and reaps the child unless an
 * exit code was already collected.
 */
#include "support/child_process.h"

#include "support/child_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace valmorin::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, because a negative time-out would make poll wait without end.
int milliseconds_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const Environment& environment) {
  int ends[2];
  // O_CLOEXEC keeps both ends out of other children; dup2 onto stdout gives the child a copy
  // without that flag.
  if (argv.empty() || ::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  // Copies are made because exec_pointers takes non-const strings.
  std::vector<std::string> args = argv;
  std::vector<std::string> variables = child_environment(environment);
  std::vector<char*> arg_pointers = exec_pointers(args);
  std::vector<char*> variable_pointers = exec_pointers(variables);
  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: argv[0] is used as a path and no PATH search is made.
  const int spawned =
      ::posix_spawn(&pid, args.front().c_str(), &actions, nullptr, arg_pointers.data(), variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // The parent has closed its write end, so the read end reaches end of file once the child and
  // anything sharing the pipe close it.
  if (spawned != 0) {
    ::close(ends[0]);
    return std::nullopt;
  }
  return ChildProcess(pid, ends[0]);
}

// The moved-from object keeps pid -1 and descriptor -1, so its destructor neither kills nor
// closes.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      output_(std::move(other.output_)),
      scanned_(other.scanned_),
      exit_code_(other.exit_code_) {}

ChildProcess::~ChildProcess() {
  // A child whose exit code was collected is already reaped, so it is not signalled again.
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Retried on EINTR so that the child is always reaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (output_fd_ >= 0) ::close(output_fd_);
}

bool ChildProcess::read_output(std::chrono::milliseconds timeout) {
  if (output_fd_ < 0) return false;
  pollfd watched{output_fd_, POLLIN, 0};
  const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
  // A time-out or poll error is not the end of output: the caller keeps going until its own
  // deadline.
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Zero bytes (end of file) or any other read error closes the pipe and reports the end.
  if (n < 0 && errno == EINTR) return true;
  ::close(std::exchange(output_fd_, -1));
  return false;
}

std::optional<std::string> ChildProcess::wait_for_line(std::string_view prefix, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Complete lines only, each looked at once.
    for (std::size_t end; (end = output_.find('\n', scanned_)) != std::string::npos;) {
      std::string line = output_.substr(scanned_, end - scanned_);
      scanned_ = end + 1;
      if (line.starts_with(prefix)) return line;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Once the output has ended, no further line can come.
    if (!read_output(std::chrono::milliseconds(milliseconds_left(deadline)))) return std::nullopt;
  }
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exit_code_) {
    int status = 0;
    // WNOHANG checks for exit without blocking, so output can be drained in between.
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      // A child ended by a signal gets -1.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Keep the pipe drained so the child never blocks on a full one.
    if (!read_output(std::chrono::milliseconds(10))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // What it wrote before it ended (its own children may keep the pipe open).
  while (output_fd_ >= 0) {
    pollfd watched{output_fd_, POLLIN, 0};
    // A zero time-out reads only what is already there, so descendants that hold the pipe open
    // cannot block this.
    if (::poll(&watched, 1, 0) <= 0 || !read_output(std::chrono::milliseconds(0))) break;
  }
  return exit_code_;
}

void ChildProcess::send_signal(int signal) {
  // No signal is sent once the exit code is known, because that pid has already been reaped.
  if (pid_ > 0 && !exit_code_) ::kill(pid_, signal);
}

}  // namespace valmorin::test
