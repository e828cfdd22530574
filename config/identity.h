#pragma once
// Who the application is. Compiled in; nothing here is read from disk.
#include <string_view>

namespace valmorin {

inline constexpr std::string_view PRODUCT_NAME = "Valmorin Launcher";
inline constexpr std::string_view LAUNCHER_VERSION = "0.2.4";
inline constexpr std::string_view APP_IDENTIFIER = "fr.valmorin.launcher";
inline constexpr std::string_view BINARY_NAME = "valmorin-launcher";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Launcher Valmorin : installation et mises à jour du jeu";
inline constexpr std::string_view PACKAGE_AUTHORS = "";
inline constexpr std::string_view USER_AGENT = "ValmorinLauncher/0.2.4";

}  // namespace valmorin
