#pragma once
#include <filesystem>

namespace valmorin {

// Deletes the file that a previous self-update left beside the launcher's own
// executable (its name with ".old" appended). Every failure is ignored, and a
// folder of that name is left alone.
void remove_old_executable(const std::filesystem::path& self);

}  // namespace valmorin
