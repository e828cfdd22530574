#pragma once
// The downloads of one run on a fixed set of workers.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "update/download_entry.h"
#include "update/manifest.h"
#include "update/update_targets.h"

namespace valmorin {

inline constexpr std::size_t MAX_PARALLEL_DOWNLOADS = 12;

// Downloads the entries on at most twelve workers that live for the whole
// call; each takes the next entry in list order once its previous one ended,
// and none takes another after a failure or a cancel. Waits for every worker.
// The result is the first failure in start order, naming the entry's path.
std::optional<std::string> run_downloads(const DownloadContext& context, const std::vector<const Entry*>& downloads,
                                         const TargetTable& targets, const std::string& base_url);

}  // namespace valmorin
