#pragma once
// Replacing the launcher's own executable with the one the file list names.
#include <filesystem>
#include <string>

#include "common/http_client.h"
#include "update/download_url.h"
#include "update/manifest.h"

namespace valmorin {

// Installs the listed launcher when it is newer than this one and differs
// from the running file: downloaded and checked, written to the ".new"
// sibling with the running file's execute permission, then swapped in, the
// running file kept as the ".old" sibling. True when the new file is in
// place. Every failure gives false and leaves the running file in place; its
// cause is not reported.
bool try_self_update(const HttpClient& client, const std::string& base_url, const std::filesystem::path& self,
                     const LauncherInfo& launcher, const PauseFunction& pause = sleep_pause);

}  // namespace valmorin
