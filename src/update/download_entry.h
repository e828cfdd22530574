#pragma once
// The download of one listed file into the install folder.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/http_client.h"
#include "common/result.h"
#include "platform/files.h"
#include "update/download_url.h"
#include "update/manifest.h"
#include "update/scan_installed_files.h"
#include "update/update_progress.h"

namespace valmorin {

// What the download tasks of one run share with it.
struct DownloadContext {
  const HttpClient& client;
  ProgressTracker& tracker;
  std::atomic<bool>& cancel;  // set by the first failing task; later ones do nothing
  std::mutex& verified_mutex;
  VerifiedFiles& verified;  // guarded by verified_mutex
  PauseFunction pause;      // between download attempts
};

// Downloads, checks and installs the entry at `relative` (under the folders'
// root, the install folder) through a ".part" sibling, made afresh, written
// as the content arrives and moved onto the target once verified; records it
// as verified and counts it. Its folders are reached and made without
// following a link: a link or a file where a folder goes fails the entry.
// Fails with the entry's path, " : " and the cause, after setting the cancel
// flag, leaving the target as it was and no ".part". A failed write of the
// ".part" is not retried.
Result<void> download_entry(const DownloadContext& context, platform::ParentFolders& folders,
                            const std::string& address, const Entry& entry, const std::filesystem::path& relative);

}  // namespace valmorin
