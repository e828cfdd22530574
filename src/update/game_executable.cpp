/*
 * Builds the game client's path inside the install folder and tells whether anything exists there;
 * a status error counts as absent.
 */
#include "update/game_executable.h"

#include <system_error>

namespace valmorin {

namespace fs = std::filesystem;

fs::path game_executable_path(const fs::path& install_dir) { return install_dir / GAME_EXECUTABLE_NAME; }

bool game_present(const fs::path& install_dir) {
  std::error_code error;
  fs::file_status status = fs::status(game_executable_path(install_dir), error);
  return !error && fs::exists(status);
}

}  // namespace valmorin
