#pragma once
// The per-user folders of the desktop.
#include <filesystem>

#include "common/result.h"

namespace valmorin::platform {

// The local application-data folder: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share. Fails when neither can be found.
Result<std::filesystem::path> local_app_data_folder();

}  // namespace valmorin::platform
