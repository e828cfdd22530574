#pragma once
// The ".part" files an earlier run left behind when it was stopped.
#include <vector>

#include "update/manifest.h"
#include "update/scan_installed_files.h"
#include "update/update_targets.h"

namespace valmorin {

// Deletes the ".part" sibling of every file the list names and of every file
// the state recorded that the list no longer names (`unlisted`): by their
// name they are the launcher's own temporary files. Never through a link on
// the way, never a folder, never a file the list itself names; every failure
// ignored, as a later run tries again.
void remove_leftover_parts(const TargetTable& targets, const std::vector<Entry>& entries,
                           const VerifiedFiles& unlisted);

}  // namespace valmorin
