#pragma once
#include <optional>
#include <string>

namespace valmorin::platform {

// The raw bytes of an environment variable, or none when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace valmorin::platform
