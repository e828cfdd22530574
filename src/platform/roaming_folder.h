#pragma once
// The per-user folder for application settings.
#include <filesystem>
#include <optional>

namespace valmorin::platform {

// The roaming application-data folder: $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config; none when neither can be found.
std::optional<std::filesystem::path> roaming_app_data_folder();

}  // namespace valmorin::platform
