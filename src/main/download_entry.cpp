/*
 * Downloads one listed file and installs it. The checked content is written beside the target as a
 * .part file and then renamed over it, so the target is replaced only by a complete file. Success
 * records the file as verified and advances the shared progress counters. Any failure sets the
 * shared cancel flag so later tasks stop.
 */
#include "main/download_entry.h"

#include <system_error>

#include "main/file_digest.h"
#include "main/self_path.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace valmorin {

namespace {

Result<void> install_entry(const DownloadContext& context, const std::string& address, const Entry& entry,
                           const std::filesystem::path& target) {
  auto content = download_url(context.client, address, entry.h, entry.s, context.pause);
  if (!content) return fail(entry.p + " : " + content.error());

  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return fail(entry.p + " : " + platform::os_error_text(error));

  // Writing elsewhere first and renaming means a half-written file never sits at the target's
  // name.
  const auto part = with_suffix(target, ".part");
  if (auto written = platform::write_whole_file(part, *content); !written) {
    return fail(entry.p + " : " + written.error());
  }
  if (auto moved = platform::rename_replacing(part, target); !moved) {
    (void)platform::remove_file(part);
    return fail(entry.p + " : " + moved.error() + " (le jeu est-il encore ouvert ?)");
  }
  return {};
}

}  // namespace

Result<void> download_entry(const DownloadContext& context, const std::string& address, const Entry& entry,
                            const std::filesystem::path& target, DownloadPermit /* held until this task returns */) {
  // A cancelled run returns success without downloading, so only the first failure is reported.
  if (context.cancel.load()) return {};
  if (auto installed = install_entry(context, address, entry, target); !installed) {
    // Set before the permit goes back, so the run starts nothing after a failure.
    context.cancel.store(true);
    return installed;
  }
  {
    std::lock_guard lock(context.verified_mutex);
    // The verified map is shared between tasks, hence the mutex; insert_or_assign replaces any
    // older record for the same path.
    context.verified.insert_or_assign(entry.p, Known{entry.s, file_mtime_secs(target), entry.h});
  }
  // Counters move only after the file is installed and recorded.
  context.tracker.done_bytes.fetch_add(entry.s);
  context.tracker.done_files.fetch_add(1);
  emit_progress(context.tracker, "download", entry.p, false);
  return {};
}

}  // namespace valmorin
