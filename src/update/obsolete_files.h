#pragma once
// Files that an earlier run installed and the file list no longer names.
#include <filesystem>
#include <vector>

#include "update/manifest.h"
#include "update/scan_installed_files.h"
#include "platform/files.h"

namespace valmorin {

// The previous records whose path text is the `p` of no entry.
VerifiedFiles unlisted_records(const VerifiedFiles& previous, const std::vector<Entry>& entries);

// Deletes the file of each record whose path passes the path check while it
// is still the plain file of the recorded size and digest: what the player
// changed is kept. Files only, never a folder, never a link nor through one
// on the way, and every failure ignored. Only these files are read.
void remove_obsolete_files(const platform::Folder& install_folder, const VerifiedFiles& obsolete);

}  // namespace valmorin
