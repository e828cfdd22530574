#pragma once
#include <filesystem>

#include "common/result.h"

namespace valmorin::platform {

// The path of the running executable, read from the system once (on the first
// call; the entry point calls it first thing) and kept: after a self-update
// renamed the running file, the kept path still names the new one.
Result<std::filesystem::path> running_executable_path();

}  // namespace valmorin::platform
