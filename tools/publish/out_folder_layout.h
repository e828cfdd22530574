#pragma once
// The names that `release` switches at the top of an out folder, and whether
// a folder can take a new release without breaking one that is served.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace valmorin::publish {

inline constexpr char RELEASES_FOLDER[] = "releases";
inline constexpr char CURRENT_LINK[] = "current";
inline constexpr std::array<std::string_view, 2> LIST_NAMES = {"manifest.json", "manifest.sig"};

// What "current" names: releases/<number>, relative to the out folder.
std::filesystem::path current_link_target(const std::filesystem::path& release_folder_name);
// What manifest.json and manifest.sig at the top name: current/<name>.
std::filesystem::path list_link_target(std::string_view name);

// Nothing when `out` can take a new release; else a sentence saying which
// folder to give. Refused: a folder that is, or lies inside, another out
// folder (its release in force, an older release, its contents), whose top
// links the new release would land behind; and a folder whose "current",
// manifest.json or manifest.sig are not the links `release` makes, which it
// would silently replace.
Result<void> out_folder_takes_a_release(const std::filesystem::path& out);

// Nothing when `out` can take the news; else a sentence saying which folder
// to give. Refused: a folder inside an out folder, where launchers, which
// ask for the news at the top of the served folder, would never find it.
Result<void> out_folder_takes_the_news(const std::filesystem::path& out);

}  // namespace valmorin::publish
