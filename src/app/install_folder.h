#pragma once
// Where the settings file lies and which install folder is in force.
#include <filesystem>
#include <string_view>

#include "app/launcher_config.h"
#include "common/result.h"

namespace valmorin {

// The answer when a per-user folder cannot be determined.
inline constexpr std::string_view UNKNOWN_PATH_TEXT = "unknown path";

// The default install folder's name in the local application data.
inline constexpr char DEFAULT_INSTALL_FOLDER[] = "Valmorin";

// "settings.json" in the roaming application data joined with the
// application identifier, or "unknown path".
Result<std::filesystem::path> settings_path(const LauncherConfig& config);

// The folder stored in the settings file, unchanged (not trimmed, not
// checked) unless it holds a NUL; else, whatever went wrong with the file,
// the default folder; else
// "unknown path". Read anew at every call.
Result<std::filesystem::path> resolve_install_dir(const LauncherConfig& config);

// Stores the folder as given, creating the settings file's folders. The file
// is replaced through a sibling and a rename, so a reader sees the old or the
// new content, never a part. A failure gives the system's text alone.
Result<void> store_install_dir(const LauncherConfig& config, std::string_view dir);

}  // namespace valmorin
