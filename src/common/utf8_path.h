#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace valmorin {

// A path from UTF-8 text; the text must be read as UTF-8 on every platform,
// not in the narrow code page a std::string path would use on Windows.
inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The path as UTF-8 text, for messages.
inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace valmorin
