#pragma once
// The prepared game client that the twin sessions need: a support file and
// six bridge files under "resources/app", each checked by its SHA-256 before
// every start and every prewarm. The launcher never writes them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace valmorin {

inline constexpr std::string_view BRIDGE_FOLDER = "resources/app";
inline constexpr std::string_view BRIDGE_SUPPORT_FILE = "valmorin-twins-support.json";
// In the order they are checked; the first is the entry file, whose digest is
// the support file's `entry_sha256`, the others are keyed in its `files`.
inline constexpr std::array<std::string_view, 6> BRIDGE_FILES = {
    "preloader.js",
    "valmorin-twins-main.js",
    "valmorin-twins-preload.js",
    "retroclient/valmoren/twins/shell.html",
    "retroclient/valmoren/twins/shell.js",
    "retroclient/valmoren/twins/shell.css",
};
inline constexpr std::string_view BRIDGE_ENTRY_TAG = "// Valmorin twins stdio bridge v1";
// The most read of any of these files; a larger one is unreadable. The
// bridge's own scripts, page and support file are a few kilobytes; the entry
// file is the client's preloader script, which even bundled whole stays
// within a few megabytes. 16 MiB leaves several times that, and bounds what
// a check holds in memory whatever the folder holds.
inline constexpr std::uint64_t BRIDGE_FILE_LIMIT = 16 * 1024 * 1024;

// Checks the bridge installation of the game folder; answers the path of the
// game executable, or the first failing check's message.
Result<std::filesystem::path> check_bridge_install(const std::filesystem::path& game_folder);

}  // namespace valmorin
