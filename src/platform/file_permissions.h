#pragma once
#include <filesystem>

#include "common/result.h"

namespace valmorin::platform {

// Gives `target` the execute permissions that `model` has (owner, group,
// others), so a new copy of a program can be run like the one it replaces.
// Fails with the system's text.
Result<void> copy_execute_permission(const std::filesystem::path& model, const std::filesystem::path& target);

}  // namespace valmorin::platform
