#pragma once
// The two ends of a pipe to or from a child program. Both are opened
// close-on-exec, so no other child inherits them, and once one exists the
// launcher ignores SIGPIPE: writing to a child that has gone gives an error,
// never the end of the launcher.
#include <chrono>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

// Makes a write to a pipe whose reader has gone fail instead of ending the
// process. Idempotent; any thread.
void ignore_broken_pipe_signal();

class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(UniqueFd fd) : fd_(std::move(fd)) {}

  bool valid() const { return fd_.valid(); }
  // Waits for at least one byte and reads up to `size`; 0 at the end of the
  // stream. An interrupted read is repeated; any other failure gives the
  // system's text.
  Result<std::size_t> read(char* buffer, std::size_t size);

 private:
  UniqueFd fd_;
};

class PipeWriter {
 public:
  PipeWriter() = default;
  // The end is made non-blocking, so no write can wait past its deadline.
  explicit PipeWriter(UniqueFd fd);

  bool valid() const { return fd_.valid(); }
  // Writes every byte, waiting at most `deadline` in all for the reader to
  // make room. Fails with the system's text when the reader has gone, when
  // no byte is accepted, or when the deadline passes. A write that fails
  // after part of its bytes leaves the reader in the middle of them: every
  // later write is refused, so nothing is appended to that torn part.
  Result<void> write_all(std::string_view bytes, std::chrono::milliseconds deadline);
  bool torn() const { return torn_; }

 private:
  UniqueFd fd_;
  bool torn_ = false;
};

struct Pipe {
  PipeReader reader;
  PipeWriter writer;
};

// A new pipe; the system's text on failure.
Result<Pipe> open_pipe();

}  // namespace valmorin::platform
