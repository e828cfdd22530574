#include "platform/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

Result<void> write_new_owner_only_file(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd;
  do {
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  } while (!fd && errno == EINTR);
  if (!fd) return fail(os_error_text(errno));
  // The umask can only take rights away; say exactly what is meant anyway.
  int chmod_result = ::fchmod(fd.get(), 0600);
  int chmod_error = errno;
  fd.reset();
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
