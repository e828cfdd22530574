/*
 * Gives the launcher's own executable path: a non-empty, valid UTF-8 override wins, otherwise the
 * platform reports the running file.
 */
#include "update/self_path.h"

#include "common/text.h"
#include "common/utf8_path.h"
#include "platform/own_executable.h"

namespace valmorin {

Result<std::filesystem::path> self_exe_path(const std::optional<std::string>& overridden) {
  if (overridden && !overridden->empty() && is_valid_utf8(*overridden)) {
    return path_from_utf8(*overridden);
  }
  return platform::running_executable_path();
}

}  // namespace valmorin
