#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/os_error.h"

namespace valmorin::platform {

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& lock_file) {
  UniqueFd fd;
  do {
    fd.reset(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  } while (!fd && errno == EINTR);
  if (!fd) return fail(os_error_text(errno));
  // flock, not fcntl: its lock belongs to this descriptor, so two runs of one
  // process exclude each other as well.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  return FolderLock(std::move(fd));
}

}  // namespace valmorin::platform
