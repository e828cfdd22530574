#pragma once
// The launcher's own executable and its ".old" and ".new" siblings.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace valmorin {

// `VALMORIN_SELF_PATH` when it is set, valid UTF-8 and not empty; otherwise
// the running executable's path, or the system's error text.
Result<std::filesystem::path> self_exe_path();

}  // namespace valmorin
