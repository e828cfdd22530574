#pragma once
#include <filesystem>

#include "common/result.h"

namespace valmorin::platform {

// Gives `target` the execute permissions that `model` has (owner, group,
// others), so a new copy of a program can be run like the one it replaces.
// Fails with the system's text.
Result<void> copy_execute_permission(const std::filesystem::path& model, const std::filesystem::path& target);

// Lets whoever may read `path` also run it, as the game client installed by
// the launcher must be runnable. Fails with the system's text.
Result<void> make_runnable(const std::filesystem::path& path);

}  // namespace valmorin::platform
