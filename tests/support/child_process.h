#pragma once
// A program started by a test or a benchmark, its standard output read as it
// comes. Killed and reaped when destroyed. No GoogleTest in here, so the
// benchmarks use it too.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_environment.h"

namespace valmorin::test {

class ChildProcess {
 public:
  using Environment = EnvironmentChanges;

  // Starts argv[0] (a path); none when it cannot be started.
  static std::optional<ChildProcess> start(const std::vector<std::string>& argv, const Environment& environment = {});

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // The first output line starting with the prefix, waiting up to the time-out;
  // none when it did not come (or the output ended first).
  std::optional<std::string> wait_for_line(std::string_view prefix, std::chrono::milliseconds timeout);

  // The exit code once the program has ended (-1 when a signal ended it);
  // none when it still runs after the time-out.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  void send_signal(int signal);

  // Everything it wrote so far.
  const std::string& output() const { return output_; }

 private:
  ChildProcess(pid_t pid, int output_fd) : pid_(pid), output_fd_(output_fd) {}
  // Reads what is there, waiting at most the time-out; false at the end.
  bool read_output(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::size_t scanned_ = 0;  // lines before this offset were already matched
  std::optional<int> exit_code_;
};

}  // namespace valmorin::test
