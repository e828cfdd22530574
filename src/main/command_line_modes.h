#pragma once
// The windowless modes: each runs one task, writes its outcome to a file and
// the process ends with exit code 0.
#include <cstddef>
#include <string>
#include <vector>

#include "app/launcher_config.h"

namespace valmorin {

inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

// Looks for "--release-info", then "--selftest", then "--newstest" (whole,
// case-sensitive) anywhere in the command line, program path included; the
// first of that order that is present runs, or ends at once without writing
// anything when its arguments are missing. False when none is present.
bool run_command_line_mode(const LauncherConfig& config, const std::vector<std::string>& args);

}  // namespace valmorin
