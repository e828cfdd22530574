/*
 * Reads the running program's path from the /proc/self/exe link once, and keeps that result, path
 * or error, for every later call.
 */
#include "platform/own_executable.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

Result<std::filesystem::path> read_proc_self_exe() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return fail(os_error_text(errno));
  // readlink truncates silently, so a result that fills all PATH_MAX bytes may be cut short and is
  // refused.
  if (static_cast<std::size_t>(n) == buffer.size()) return fail(os_error_text(ENAMETOOLONG));
  buffer.resize(static_cast<std::size_t>(n));
  return std::filesystem::path(buffer);
}

}  // namespace

Result<std::filesystem::path> running_executable_path() {
  static const Result<std::filesystem::path> kept = read_proc_self_exe();
  return kept;
}

}  // namespace valmorin::platform
