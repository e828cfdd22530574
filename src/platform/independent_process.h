#pragma once
// Starting a program that lives on its own, apart from the launcher.
#include <filesystem>

#include "common/result.h"

namespace valmorin::platform {

// Starts `program` (a relative path is taken from the launcher's working
// folder) with no arguments in `working_folder`, with the launcher's
// environment and standard streams, in a session of its own so it outlives
// the launcher. Nothing of it is kept: a thread reaps it when it ends. Fails
// with the system's text when it cannot be started.
Result<void> start_independent_process(const std::filesystem::path& program,
                                       const std::filesystem::path& working_folder);

}  // namespace valmorin::platform
