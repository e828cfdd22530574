#include "update/download_entry.h"

#include <cstdint>

#include "update/file_digest.h"
#include "update/game_executable.h"
#include "update/self_path.h"
#include "update/update_targets.h"
#include "platform/files.h"

namespace valmorin {

namespace {

// The run flushes the file system once, before it records new files. Left to
// that flush, the disk writes of a large game would all start there; begun as
// the content arrives, they overlap the transfers. Small files are left to it.
constexpr std::uint64_t WRITE_BEHIND_STEP = 8 * 1024 * 1024;
constexpr std::uint64_t WRITE_BEHIND_SMALLEST = 256 * 1024;

// The content goes to the ".part" sibling as it is unpacked, so memory does
// not grow with the file; the target is replaced only by verified content.
Result<void> install_entry(const DownloadContext& context, const platform::Folder& folder, const std::string& address,
                           const Entry& entry, const std::filesystem::path& name) {
  std::filesystem::path part = name;
  part += std::string(TEMPORARY_SUFFIX);
  auto file = folder.create_afresh(part);
  if (!file) return fail(entry.path + " : " + file.error());
  std::uint64_t not_started = 0;  // bytes written since the disk writes were last begun
  const ContentDestination to_part{
      [&] {
        not_started = 0;
        return file->rewind();
      },
      [&](std::string_view piece) {
        auto written = file->write(piece);
        not_started += piece.size();
        if (written && not_started >= WRITE_BEHIND_STEP) {
          file->start_writing_to_disk();
          not_started = 0;
        }
        return written;
      },
  };
  auto written = download_url_to(context.client, address, entry.digest, entry.size, to_part, context.pause);
  if (written && entry.size >= WRITE_BEHIND_SMALLEST) file->start_writing_to_disk();
  // Written files carry no execute bit, but the game client is started by
  // `launch` and must be runnable.
  if (written && entry.path == GAME_EXECUTABLE_NAME) written = file->make_runnable();
  if (written) written = file->close();
  if (!written) {
    (void)file->close();
    // A later run starts over anyway; nothing half-written is left about.
    (void)folder.remove_file(part);
    return fail(entry.path + " : " + written.error());
  }
  if (auto moved = folder.rename_replacing(part, name); !moved) {
    (void)folder.remove_file(part);
    return fail(entry.path + " : " + moved.error() + " (le jeu est-il encore ouvert ?)");
  }
  return {};
}

}  // namespace

Result<void> download_entry(const DownloadContext& context, platform::ParentFolders& folders,
                            const std::string& address, const Entry& entry, const std::filesystem::path& relative) {
  if (context.cancel.load()) return {};
  auto folder = folders.of(relative, true);
  const std::filesystem::path name = relative.filename();
  Result<void> installed = folder ? install_entry(context, **folder, address, entry, name)
                                  : Result<void>(fail(entry.path + " : " + folder.error()));
  if (!installed) {
    // Set before the worker asks for another entry, so nothing starts after a failure.
    context.cancel.store(true);
    return installed;
  }
  {
    std::lock_guard lock(context.verified_mutex);
    const auto attributes = (*folder)->attributes(name);
    const std::uint64_t mtime = attributes ? mtime_secs(attributes->modified) : 0;
    context.verified.insert_or_assign(entry.path, Known{entry.size, mtime, entry.digest});
  }
  context.tracker.done_bytes.fetch_add(entry.size);
  context.tracker.done_files.fetch_add(1);
  emit_progress(context.tracker, "download", entry.path, false);
  return {};
}

}  // namespace valmorin
