#pragma once
// The helpers that the twin client double starts with "--escape-guard FILE"
// to outlive its launcher, known by the ids they write to FILE and watched
// through process handles, which never name another process.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace valmorin::test {

// Whether the system lets this process start a child in these namespaces
// (CLONE_NEW* flags). Where it grants no PID namespace, a child that kills
// its guard escapes it.
bool system_grants(int namespaces);

class EscapingHelpers {
 public:
  static constexpr std::size_t COUNT = 5;

  explicit EscapingHelpers(std::filesystem::path file) : file_(std::move(file)) {}
  EscapingHelpers(const EscapingHelpers&) = delete;
  EscapingHelpers& operator=(const EscapingHelpers&) = delete;
  // Kills those still alive, so a failing test leaves none behind.
  ~EscapingHelpers();

  const std::filesystem::path& file() const { return file_; }
  // Waits until every helper has written its lines and takes a handle on each;
  // false when they did not within the limit.
  bool wait_for_reports(std::chrono::milliseconds limit);
  // The tracer's outcome: 0 when it could trace the guard, else the error code.
  int traced() const { return traced_; }
  // How many helpers still run once they have all ended or the limit passed.
  std::size_t alive_after(std::chrono::milliseconds limit) const;

 private:
  std::filesystem::path file_;
  std::vector<platform::UniqueFd> handles_;
  int traced_ = -1;
};

}  // namespace valmorin::test
