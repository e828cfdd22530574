#pragma once
// The twin client's profile folder: one per game account, under the per-user
// application folder, handed to the client at its start.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/result.h"

namespace valmorin {

// <roaming folder>/<application identifier>/twins-client/<account id>.
std::filesystem::path twin_profile_folder(const std::filesystem::path& roaming_folder, std::uint64_t account_id);

// Creates that folder with its missing parents and answers its path; fails
// when the roaming folder is unknown or the folder cannot be made (the
// system's cause is not shown).
Result<std::filesystem::path> prepare_twin_profile_folder(const std::optional<std::filesystem::path>& roaming_folder,
                                                          std::uint64_t account_id);

}  // namespace valmorin
