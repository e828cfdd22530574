/*
 * Deletes the ".old" sibling of the running executable; nothing is done when that path is unknown,
 * cannot be examined or names a folder.
 */
#include "main/old_executable.h"

#include <filesystem>
#include <system_error>

#include "main/self_path.h"

namespace valmorin {

void remove_old_executable() {
  const auto self = self_exe_path();
  if (!self) return;
  const std::filesystem::path old = with_suffix(*self, ".old");
  std::error_code error;
  // std::filesystem::remove would also delete an empty folder.
  const auto status = std::filesystem::symlink_status(old, error);
  if (error || std::filesystem::is_directory(status)) return;
  std::filesystem::remove(old, error);
}

}  // namespace valmorin
