#include "update/run_update.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "common/http_client.h"
#include "common/text.h"
#include "common/utf8_path.h"
#include "update/accepted_game.h"
#include "update/download_workers.h"
#include "update/game_executable.h"
#include "update/http_get_bytes.h"
#include "update/install_state.h"
#include "update/leftover_parts.h"
#include "update/manifest.h"
#include "update/obsolete_files.h"
#include "update/run_journal.h"
#include "update/scan_installed_files.h"
#include "update/self_update.h"
#include "update/signature.h"
#include "update/task_thread.h"
#include "update/update_addresses.h"
#include "update/update_targets.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/os_error.h"

namespace valmorin {

namespace {

// Two runs at once would write the same ".part" files and state file; the
// folder lock keeps other processes out.
std::mutex& update_run_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<Manifest> fetch_verified_manifest(const HttpClient& client, const std::string& base_url) {
  auto bytes = http_get_bytes(client, base_url + "/manifest.json");
  if (!bytes) return std::move(bytes).take_error();
  auto signature = http_get_bytes(client, base_url + "/manifest.sig");
  if (!signature) return std::move(signature).take_error();
  if (auto verified = verify_signature(*bytes, utf8_lossy(*signature)); !verified) {
    return std::move(verified).take_error();
  }
  auto manifest = read_manifest(*bytes);
  if (!manifest) return fail("Liste de fichiers illisible : " + manifest.error());
  if (manifest->format != MANIFEST_FORMAT) {
    return fail(
        "Cette version du launcher est trop ancienne pour cette liste de fichiers : télécharge le launcher à jour.");
  }
  return manifest;
}

bool records_any(const VerifiedFiles& records, const std::vector<const Entry*>& entries) {
  for (const Entry* entry : entries) {
    if (records.contains(entry->path)) return true;
  }
  return false;
}

// The player must learn which file could not be written, not the cause alone.
Result<void> save_state_of_run(const std::filesystem::path& install_dir, const State& state) {
  if (auto saved = save_install_state(install_dir, state); !saved) {
    return fail("Impossible d’enregistrer " + path_to_utf8(install_dir / STATE_FILE_NAME) + " : " + saved.error());
  }
  return {};
}

// Names every file the run is about to write before it writes any, so that a
// kill cannot leave a file no later run knows of.
Result<void> journal_writes(const std::filesystem::path& install_dir, const platform::Folder& install_folder,
                            const RunJournal& before, const RunJournal& journal) {
  if (journal == before) return {};
  if (journal.empty()) {
    remove_run_journal(install_folder);
    return {};
  }
  if (auto saved = save_run_journal(install_dir, journal); !saved) {
    return fail("Impossible d’enregistrer " + path_to_utf8(install_dir / JOURNAL_FILE_NAME) + " : " + saved.error());
  }
  return {};
}

Result<std::string> run_update_alone(const UpdateLocations& where, const ProgressSink& sink,
                                     const UpdateSeams& seams) {
  const std::filesystem::path& install_dir = where.install_dir;
  const std::string& base_url = where.base_url;
  std::error_code created;
  std::filesystem::create_directories(install_dir, created);
  if (created) {
    return fail("Impossible de créer " + path_to_utf8(install_dir) + " : " + platform::os_error_text(created));
  }
  // Another process may update the same folder (a windowless run beside the
  // window): the second waits for the first, as in one process.
  const auto lock_file = install_dir / UPDATE_LOCK_FILE_NAME;
  auto folder_lock = platform::FolderLock::acquire(lock_file);
  if (!folder_lock) return fail("Impossible de verrouiller " + path_to_utf8(lock_file) + " : " + folder_lock.error());
  // Every file of the folder is reached through this handle, one name at a
  // time, so a link inside the folder never leads outside it.
  auto install_folder = platform::Folder::open(install_dir);
  if (!install_folder) return fail("Impossible d’ouvrir " + path_to_utf8(install_dir) + " : " + install_folder.error());

  auto client = HttpClient::create(update_client_settings());
  if (!client) return std::move(client).take_error();
  sink(UpdateProgress{"manifest", 0, 0, 0, 0, ""});

  auto manifest = fetch_verified_manifest(*client, base_url);
  if (!manifest) return std::move(manifest).take_error();

  auto content_client = HttpClient::create(content_client_settings(seams.content_minimum_rate));
  if (!content_client) return std::move(content_client).take_error();

  if (manifest->launcher && where.own_executable &&
      try_self_update(*content_client, base_url, *where.own_executable, *manifest->launcher, seams.pause)) {
    return std::string(RESTART_RESULT);
  }

  auto targets = build_target_table(*install_folder, manifest->files);
  if (!targets) return std::move(targets).take_error();

  const State previous = load_install_state(install_dir);
  const VerifiedFiles unlisted = unlisted_records(previous.files, manifest->files);
  // A stopped run may have made files of a release that is no longer listed.
  const RunJournal stopped_runs = load_run_journal(install_dir);
  RunJournal journal = clear_stopped_runs(*install_folder, stopped_runs, manifest->files, previous.files);
  // A run that was stopped may have left ".part" files that nothing else
  // would ever remove: files this run does not download keep theirs.
  remove_leftover_parts(*targets, manifest->files, unlisted);
  remove_leftover_launcher_parts(*install_folder);

  // The run waits for the scan, so it may read the run's data in place.
  auto scanned = TaskThread<ScanResult>([&]() -> Result<ScanResult> {
                   return scan_installed_files(manifest->files, *targets, previous.files, sink);
                 }).wait();
  if (!scanned) return std::move(scanned).take_error();

  for (std::size_t i = 0; i < scanned->downloads.size(); ++i) {
    note_write(journal, *scanned->downloads[i], scanned->absent[i]);
  }
  if (const Entry* game = accepted_game_with_other_links(*targets, manifest->files, scanned->downloads)) {
    note_write(journal, *game, false);
  }
  if (auto journaled = journal_writes(install_dir, *install_folder, stopped_runs, journal); !journaled) {
    return std::move(journaled).take_error();
  }

  if (auto made = make_accepted_game_runnable(*targets, manifest->files, scanned->downloads, scanned->verified);
      !made) {
    return made.error();
  }

  std::uint64_t total_bytes = 0;
  for (const Entry* entry : scanned->downloads) total_bytes += entry->size;
  ProgressTracker tracker(sink, total_bytes, scanned->downloads.size(), seams.clock);
  emit_progress(tracker, "download", "", true);

  // From here on a kill may leave any of these files replaced: the state must
  // no longer vouch for them by their size and time.
  if (records_any(previous.files, scanned->downloads)) {
    State before_downloads{previous.version, previous.files};
    for (const auto& [path, known] : scanned->verified) before_downloads.files.insert_or_assign(path, known);
    for (const Entry* entry : scanned->downloads) before_downloads.files.erase(entry->path);
    if (auto saved = save_state_of_run(install_dir, before_downloads); !saved) return std::move(saved).take_error();
  }

  std::mutex verified_mutex;
  std::atomic<bool> cancel{false};
  const DownloadContext context{*content_client, tracker, cancel, verified_mutex, scanned->verified, seams.pause};
  const auto first_error = run_downloads(context, scanned->downloads, *targets, base_url);

  // A power loss must not leave the state vouching for files whose data never
  // reached the disk.
  if (tracker.done_files.load() > 0) {
    if (auto flushed = seams.flush_to_disk(install_dir); !flushed) {
      return fail("Impossible d’écrire les fichiers du jeu sur le disque : " + flushed.error());
    }
  }

  // Every worker has ended: the table moves into the state rather than being
  // copied, which for a large game would hold it twice.
  State state;
  {
    std::lock_guard lock(verified_mutex);
    state.files = std::move(scanned->verified);
  }

  if (first_error) {
    // Every file this run did not replace is as it was: its previous record
    // still holds, so a later complete run still removes it when unlisted.
    state.version = previous.version;
    state.files.insert(previous.files.begin(), previous.files.end());
    (void)save_state_of_run(install_dir, state);
    return fail("Téléchargement interrompu : " + *first_error);
  }

  remove_obsolete_files(*install_folder, unlisted);
  state.version = manifest->version;
  if (auto saved = save_state_of_run(install_dir, state); !saved) return std::move(saved).take_error();
  // The state now records every file the run wrote; only what could not be
  // removed still needs the journal.
  (void)journal_writes(install_dir, *install_folder, journal,
                       unlisted_unrecorded(journal, manifest->files, previous.files));
  emit_progress(tracker, "done", "", true);
  return std::move(manifest->version);
}

}  // namespace

Result<std::string> run_update(const UpdateLocations& where, const ProgressSink& sink, const UpdateSeams& seams) {
  std::lock_guard one_at_a_time(update_run_mutex());
  return run_update_alone(where, sink, seams);
}

}  // namespace valmorin
