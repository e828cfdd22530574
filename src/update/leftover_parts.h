#pragma once
// The ".part" files an earlier run left behind when it was stopped.
#include <vector>

#include "update/manifest.h"
#include "update/scan_installed_files.h"
#include "update/update_targets.h"
#include "platform/files.h"

namespace valmorin {

// Deletes the ".part" sibling of every file the list names and of every file
// the state recorded that the list no longer names (`unlisted`): by their
// name they are the launcher's own temporary files. Never through a link on
// the way, never a folder, never a file the list itself names; every failure
// ignored, as a later run tries again.
void remove_leftover_parts(const TargetTable& targets, const std::vector<Entry>& entries,
                           const VerifiedFiles& unlisted);

// Deletes the ".part" siblings of the state file and of the run journal that a
// run stopped while writing them left behind; a run that then writes neither
// file would leave them for good. Called with the folder lock held, as these
// are written only under it. Failures ignored.
void remove_leftover_launcher_parts(const platform::Folder& install_folder);

}  // namespace valmorin
