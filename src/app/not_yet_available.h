#pragma once
#include <string_view>

namespace valmorin {

// The answer of a command whose function this build does not have yet.
inline constexpr std::string_view NOT_YET_AVAILABLE = "Fonction pas encore disponible dans cette version du launcher.";

}  // namespace valmorin
