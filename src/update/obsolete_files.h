#pragma once
// Files that an earlier run installed and the file list no longer names.
#include <filesystem>
#include <vector>

#include "update/manifest.h"
#include "update/scan_installed_files.h"

namespace valmorin {

// The previous records whose path text is the `p` of no entry.
VerifiedFiles unlisted_records(const VerifiedFiles& previous, const std::vector<Entry>& entries);

// Deletes the file of each record whose path passes the path check; files
// only, never a folder, and every failure ignored.
void remove_obsolete_files(const std::filesystem::path& install_dir, const VerifiedFiles& obsolete);

}  // namespace valmorin
