#pragma once
// The launcher's own executable and its ".old" and ".new" siblings.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace valmorin {

// `VALMORIN_SELF_PATH` when it is set, valid UTF-8 and not empty; otherwise
// the running executable's path, or the system's error text.
Result<std::filesystem::path> self_exe_path();

// The sibling whose name is the path's last component with `suffix` appended
// ("launcher.exe" + ".old" -> "launcher.exe.old" in the same folder); the
// suffix alone when the path names no file ("", "/", "dir/", "..").
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

}  // namespace valmorin
