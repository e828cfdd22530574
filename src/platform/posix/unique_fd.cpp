#include "platform/posix/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace valmorin::platform {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() {
  const int fd = release();
  if (fd < 0) return 0;
  // After EINTR the descriptor is gone all the same on Linux.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace valmorin::platform
