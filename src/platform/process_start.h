#pragma once
// Starting a program that the launcher does not wait for.
#include <string>
#include <vector>

#include "common/result.h"

namespace valmorin::platform {

// Starts argv[0] (looked up in PATH) with exactly these arguments, no shell in
// between; it inherits the working folder and the environment. The child is
// reaped when it ends, so none is left a zombie. Fails with the system's text
// when the program cannot be started.
Result<void> start_detached_process(const std::vector<std::string>& argv);

}  // namespace valmorin::platform
