#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace valmorin {

// The relative path that a file list entry names ("/"-separated components),
// or none when it could leave the install folder or name another file than it
// says: empty, starting with "/", holding "\", ":" or a NUL character, or with
// a component that is empty, "." or "..". Nothing else is checked.
std::optional<std::filesystem::path> safe_relative_path(std::string_view text);

}  // namespace valmorin
