#pragma once
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace valmorin::platform {

// Creates a new file that only its owner may read and write, and writes the
// bytes into it. An existing file is never replaced; the system's text is the
// failure.
Result<void> write_new_owner_only_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace valmorin::platform
