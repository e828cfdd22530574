#include "update/safe_path.h"

#include "common/utf8_path.h"

namespace valmorin {

std::optional<std::filesystem::path> safe_relative_path(std::string_view text) {
  if (text.empty() || text.front() == '/') return std::nullopt;
  // The system call stops at a NUL, so the name after it would be dropped.
  constexpr std::string_view REFUSED_CHARACTERS("\\:\0", 3);
  if (text.find_first_of(REFUSED_CHARACTERS) != std::string_view::npos) return std::nullopt;

  std::filesystem::path result;
  for (std::size_t start = 0;;) {
    const std::size_t slash = text.find('/', start);
    const std::string_view part = text.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    result /= path_from_utf8(part);
    if (slash == std::string_view::npos) return result;
    start = slash + 1;
  }
}

}  // namespace valmorin
