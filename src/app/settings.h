#pragma once
// The settings file: the one choice the launcher remembers between runs.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin {

inline constexpr char SETTINGS_FILE_NAME[] = "settings.json";

struct Settings {
  std::optional<std::string> install_dir;  // none: the default folder
};

// The file's content: one JSON object (or a one-element array) with the
// optional member `install_dir`, text or null; other members are ignored.
// Anything else, a byte-order mark or bytes that are not UTF-8 fail.
Result<Settings> read_settings(std::string_view bytes);

// The written form: {"install_dir":"..."} with the text as given, compact.
std::string settings_text(std::string_view install_dir);

}  // namespace valmorin
