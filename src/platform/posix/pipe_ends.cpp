/*
 * Wraps the ends of pipes to child processes: a reader that retries interrupted reads, and a
 * writer made non-blocking so that each write_all ends by its deadline. open_pipe first ignores
 * SIGPIPE once for the whole process. A write whose reader is gone then fails with EPIPE, and the
 * process does not end.
 */
#include "platform/pipe_ends.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/os_error.h"

namespace valmorin::platform {

void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
  });
}

Result<std::size_t> PipeReader::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd_.get(), buffer, size);
    // With a nonzero size, a count of 0 means every write end has closed.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
}

PipeWriter::PipeWriter(UniqueFd fd) : fd_(std::move(fd)) {
  if (const int flags = ::fcntl(fd_.get(), F_GETFL); flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
}

Result<void> PipeWriter::write_all(std::string_view bytes, std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  if (torn_) return fail(os_error_text(EPIPE));
  const Clock::time_point end = Clock::now() + deadline;
  std::size_t written = 0;
  auto failed = [&](int code) -> Result<void> {
    // Once some bytes have gone out, the stream holds part of a message, so every later write_all
    // is refused with EPIPE.
    if (written > 0) torn_ = true;
    return fail(os_error_text(code));
  };
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count == 0) return failed(EIO);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failed(errno);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    // The time left is rounded up, so 0.3 ms remaining gives a 1 ms poll instead of an immediate
    // timeout.
    if (left <= 0) return failed(ETIMEDOUT);
    pollfd wait{.fd = fd_.get(), .events = POLLOUT, .revents = 0};
    // A gone reader shows as POLLERR; the next write then reports it.
    if (::poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) return failed(errno);
  }
  return {};
}

Result<Pipe> open_pipe() {
  ignore_broken_pipe_signal();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  return Pipe{PipeReader(UniqueFd(ends[0])), PipeWriter(UniqueFd(ends[1]))};
}

}  // namespace valmorin::platform
