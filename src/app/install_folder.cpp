#include "app/install_folder.h"

#include <cstddef>
#include <system_error>

#include "common/utf8_path.h"
#include "config/identity.h"
#include "app/settings.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace valmorin {

namespace fs = std::filesystem;

Result<fs::path> settings_path(const LauncherConfig& config) {
  if (!config.roaming_folder) return fail(std::string(UNKNOWN_PATH_TEXT));
  return *config.roaming_folder / path_from_utf8(APP_IDENTIFIER) / SETTINGS_FILE_NAME;
}

namespace {

// Far above one folder's path. The player may put anything at the file's
// name; anything but a plain file up to this size (a named pipe would hold
// `status` on the main thread) is no setting. A link is followed: the
// settings folder is the player's own, where files kept elsewhere are usual.
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1024 * 1024;

}  // namespace

Result<fs::path> resolve_install_dir(const LauncherConfig& config) {
  if (auto path = settings_path(config)) {
    auto file = platform::read_small_plain_file(*path, MAX_SETTINGS_FILE_BYTES);
    if (file && file->found == platform::SmallFile::Found::read) {
      // The system calls would stop at a NUL and use another folder.
      if (auto settings = read_settings(file->bytes);
          settings && settings->install_dir && settings->install_dir->find('\0') == std::string::npos) {
        return path_from_utf8(*settings->install_dir);
      }
    }
  }
  if (!config.local_folder) return fail(std::string(UNKNOWN_PATH_TEXT));
  return *config.local_folder / DEFAULT_INSTALL_FOLDER;
}

Result<void> store_install_dir(const LauncherConfig& config, std::string_view dir) {
  auto target = settings_path(config);
  if (!target) return std::move(target).take_error();
  if (target->has_parent_path()) {
    std::error_code error;
    fs::create_directories(target->parent_path(), error);
    if (error) return fail(platform::os_error_text(error));
  }
  return platform::replace_file_atomically(*target, settings_text(dir));
}

}  // namespace valmorin
