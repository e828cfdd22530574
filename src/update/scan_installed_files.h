#pragma once
// Which listed files are already in place, and which must be downloaded.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "update/install_state.h"
#include "update/manifest.h"
#include "update/update_progress.h"
#include "update/update_targets.h"

namespace valmorin {

inline constexpr std::size_t SCAN_PROGRESS_STEP = 400;

using VerifiedFiles = std::unordered_map<std::string, Known>;

struct ScanResult {
  // In list order, one per target; they point into the entries scanned, which
  // must outlive them (a copy of each would double the list's memory).
  std::vector<const Entry*> downloads;
  // One per download: nothing stood in its place, so the run makes the file.
  std::vector<bool> absent;
  VerifiedFiles verified;  // files known to match the list
};

// Checks every entry against the installed files. A file whose size, time and
// digest match its previous record is taken as present without reading it;
// other files are hashed. An existing seed file is left alone and unrecorded.
// Sends a "scan" record after every 400th entry (counted from 0).
ScanResult scan_installed_files(const std::vector<Entry>& entries, const TargetTable& targets,
                                const VerifiedFiles& previous, const ProgressSink& sink);

}  // namespace valmorin
