#pragma once
#include <string_view>

namespace valmorin {

inline constexpr int FATAL_EXIT_CODE = 101;

// Writes the message to the standard error stream and ends the process with
// exit code 101. The launcher has no console and keeps no log, so nothing
// else records it.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace valmorin
