#include "update/download_entry.h"

#include <system_error>

#include "update/file_digest.h"
#include "update/game_executable.h"
#include "update/self_path.h"
#include "platform/file_permissions.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace valmorin {

namespace {

// The content goes to the ".part" sibling as it is unpacked, so memory does
// not grow with the file; the target is replaced only by verified content.
Result<void> install_entry(const DownloadContext& context, const std::string& address, const Entry& entry,
                           const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return fail(entry.path + " : " + platform::os_error_text(error));

  const auto part = platform::with_suffix(target, ".part");
  auto file = platform::WriteOnlyFile::create(part);
  if (!file) return fail(entry.path + " : " + file.error());
  const ContentDestination to_part{
      [&] { return file->rewind(); },
      [&](std::string_view piece) { return file->write(piece); },
  };
  auto written = download_url_to(context.client, address, entry.digest, entry.size, to_part, context.pause);
  if (written) written = file->close();
  // Written files carry no execute bit, but the game client is started by
  // `launch` and must be runnable.
  if (written && entry.path == GAME_EXECUTABLE_NAME) written = platform::make_runnable(part);
  if (!written) {
    (void)file->close();
    // A later run starts over anyway; nothing half-written is left about.
    (void)platform::remove_file(part);
    return fail(entry.path + " : " + written.error());
  }
  if (auto moved = platform::rename_replacing(part, target); !moved) {
    (void)platform::remove_file(part);
    return fail(entry.path + " : " + moved.error() + " (le jeu est-il encore ouvert ?)");
  }
  return {};
}

}  // namespace

Result<void> download_entry(const DownloadContext& context, const std::string& address, const Entry& entry,
                            const std::filesystem::path& target) {
  if (context.cancel.load()) return {};
  if (auto installed = install_entry(context, address, entry, target); !installed) {
    // Set before the worker asks for another entry, so nothing starts after a failure.
    context.cancel.store(true);
    return installed;
  }
  {
    std::lock_guard lock(context.verified_mutex);
    context.verified.insert_or_assign(entry.path, Known{entry.size, file_mtime_secs(target), entry.digest});
  }
  context.tracker.done_bytes.fetch_add(entry.size);
  context.tracker.done_files.fetch_add(1);
  emit_progress(context.tracker, "download", entry.path, false);
  return {};
}

}  // namespace valmorin
