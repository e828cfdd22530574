#pragma once
// The launcher's own executable and its ".old" and ".new" siblings.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin {

// The value of `VALMORIN_SELF_PATH` when it is set, valid UTF-8 and not
// empty; otherwise the running executable's path, or the system's error text.
Result<std::filesystem::path> self_exe_path(const std::optional<std::string>& from_environment);

}  // namespace valmorin
