/*
 * Keeps the run journal: the files an update run wrote, with whether it created them and the size
 * and digest written. The journal is written as JSON by hand and read through the generic reader,
 * giving an empty journal on any failure, like the state file. clear_stopped_runs handles entries
 * that neither the list nor the state covers. It deletes their .part siblings and any file a run
 * made that is still unchanged. Entries it cannot clear stay for a later run.
 */
#include "update/run_journal.h"

#include <string_view>
#include <unordered_set>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "update/install_state.h"
#include "update/remove_if_unchanged.h"
#include "update/safe_path.h"
#include "update/update_targets.h"

namespace valmorin {

namespace {

struct JournalFile {
  RunJournal files;
};

std::filesystem::path journal_path(const std::filesystem::path& install_dir) {
  return install_dir / JOURNAL_FILE_NAME;
}

// The same shape the JournalEntry record reads: made, s and h per path, in the map's order.
std::string journal_text(const RunJournal& journal) {
  std::string text = "{\"files\":{";
  bool first = true;
  for (const auto& [path, written] : journal) {
    if (!first) text += ',';
    first = false;
    text += json_string_literal(path);
    text += written.made ? ":{\"made\":true,\"s\":" : ":{\"made\":false,\"s\":";
    text += std::to_string(written.size);
    text += ",\"h\":";
    text += json_string_literal(written.digest);
    text += '}';
  }
  text += "}}";
  return text;
}

// Gone, or never there: nothing of the name is left in the folder.
bool removed(const platform::Folder& folder, const std::filesystem::path& name) {
  (void)folder.remove_file(name);
  // Judged by the name being absent afterwards, so a name that was never there counts as removed
  // even though the removal call failed.
  return !folder.attributes(name).has_value();
}

}  // namespace

template <>
struct JsonRecord<JournalEntry> {
  static constexpr std::string_view name = "JournalEntry";
  static constexpr JsonField fields[] = {
      json_field<&JournalEntry::made>("made"),
      json_field<&JournalEntry::size>("s"),
      json_field<&JournalEntry::digest>("h"),
  };
};

template <>
struct JsonRecord<JournalFile> {
  static constexpr std::string_view name = "JournalFile";
  static constexpr JsonField fields[] = {json_field<&JournalFile::files>("files")};
};

RunJournal load_run_journal(const std::filesystem::path& install_dir) {
  auto bytes = read_launcher_file(install_dir, JOURNAL_FILE_NAME);
  if (!bytes) return {};
  auto journal = read_json<JournalFile>(*bytes);
  if (!journal) return {};
  return std::move(journal->files);
}

Result<void> save_run_journal(const std::filesystem::path& install_dir, const RunJournal& journal) {
  return platform::replace_file_atomically(journal_path(install_dir), journal_text(journal));
}

void remove_run_journal(const platform::Folder& install_folder) {
  (void)install_folder.remove_file(JOURNAL_FILE_NAME);
}

RunJournal clear_stopped_runs(const platform::Folder& install_folder, const RunJournal& journal,
                              const std::vector<Entry>& entries, const VerifiedFiles& recorded) {
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  platform::ParentFolders folders(install_folder);
  RunJournal left;
  for (const auto& [path, written] : journal) {
    // Listed files and their ".part" siblings are the run's to check; recorded
    // ones are removed once a run completes without them.
    if (listed.contains(path) || recorded.contains(path)) {
      left.emplace(path, written);
      continue;
    }
    const auto relative = safe_relative_path(path);
    if (!relative || is_launcher_file(path)) continue;  // no run ever wrote there
    auto folder = folders.of(*relative, false);
    if (!folder) continue;  // missing, or behind a link: nothing of the run's is reached
    std::filesystem::path part = relative->filename();
    part += std::string(TEMPORARY_SUFFIX);
    // A file the list names now may have the name of that ".part" file.
    bool cleared = listed.contains(path + std::string(TEMPORARY_SUFFIX)) || removed(**folder, part);
    // Anything else at the name is the player's now, and stays.
    if (written.made && remove_if_unchanged(**folder, relative->filename(), written.size, written.digest) ==
                            UnchangedRemoval::not_removable) {
      // A made file that still held the written content but could not be deleted keeps the entry
      // for a later run. A file the player changed does not.
      cleared = false;
    }
    // An entry leaves the journal only when its .part is gone or is now a listed file, and any
    // file the run made was removed or is no longer what the run wrote.
    if (!cleared) left.emplace(path, written);
  }
  return left;
}

// The same selection clear_stopped_runs works on, but nothing on disk is touched.
RunJournal unlisted_unrecorded(const RunJournal& journal, const std::vector<Entry>& entries,
                               const VerifiedFiles& recorded) {
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  RunJournal left;
  for (const auto& [path, written] : journal) {
    if (!listed.contains(path) && !recorded.contains(path)) left.emplace(path, written);
  }
  return left;
}

void note_write(RunJournal& journal, const Entry& entry, bool makes_it) {
  JournalEntry& written = journal[entry.path];
  // Once made, an entry stays made: a later write over an existing file does not clear the flag,
  // so a file an earlier write created is still removed.
  written.made = written.made || makes_it;
  // Size and digest follow the latest write, which is what remove_if_unchanged compares against.
  written.size = entry.size;
  written.digest = entry.digest;
}

}  // namespace valmorin
