#include "platform/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/os_error.h"

namespace valmorin::platform {

Result<void> write_new_owner_only_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error_text(errno));
  // The umask can only take rights away; say exactly what is meant anyway.
  int chmod_result = ::fchmod(fd, 0600);
  int chmod_error = errno;
  ::close(fd);
  if (chmod_result != 0) {
    ::unlink(path.c_str());
    return fail(os_error_text(chmod_error));
  }
  // The file exists with its rights now; filling it keeps them.
  auto written = write_whole_file(path, bytes);
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace valmorin::platform
