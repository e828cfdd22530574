#pragma once
// The game client that a run accepted without downloading it.
#include <vector>

#include "common/result.h"
#include "update/manifest.h"
#include "update/scan_installed_files.h"
#include "update/update_targets.h"

namespace valmorin {

// The game client's entry when it is listed, not downloaded, and a plain file
// with other links: the run then writes it afresh. Null otherwise.
const Entry* accepted_game_with_other_links(const TargetTable& targets, const std::vector<Entry>& entries,
                                            const std::vector<const Entry*>& downloads);

// A download makes the game client runnable as it writes it; a copy that was
// accepted as it is may have lost that permission, so it is given it. A file
// with other links is first written afresh, so that no file outside the
// folder is made runnable through it; its record in `verified` then takes
// the new copy's time.
Result<void> make_accepted_game_runnable(const TargetTable& targets, const std::vector<Entry>& entries,
                                         const std::vector<const Entry*>& downloads, VerifiedFiles& verified);

}  // namespace valmorin
