#pragma once
// The game client in the install folder.
#include <filesystem>

#include "config/game_executable_name.h"

namespace valmorin {

std::filesystem::path game_executable_path(const std::filesystem::path& install_dir);

// Whether the entry's attributes can be read, following links; a folder of
// that name counts.
bool game_present(const std::filesystem::path& install_dir);

}  // namespace valmorin
