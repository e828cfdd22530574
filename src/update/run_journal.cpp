#include "update/run_journal.h"

#include <string_view>
#include <unordered_set>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "update/install_state.h"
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

std::string journal_text(const RunJournal& journal) {
  std::string text = "{\"files\":{";
  bool first = true;
  for (const auto& [path, made] : journal) {
    if (!first) text += ',';
    first = false;
    text += json_string_literal(path);
    text += made ? ":true" : ":false";
  }
  text += "}}";
  return text;
}

// Gone, or never there: nothing of the name is left in the folder.
bool removed(const platform::Folder& folder, const std::filesystem::path& name) {
  (void)folder.remove_file(name);
  return !folder.attributes(name).has_value();
}

}  // namespace

template <>
struct JsonRecord<JournalFile> {
  static constexpr std::string_view name = "JournalFile";
  static constexpr JsonField fields[] = {json_field<&JournalFile::files>("files")};
};

RunJournal load_run_journal(const std::filesystem::path& install_dir) {
  auto bytes = platform::read_whole_file(journal_path(install_dir));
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
  for (const auto& [path, made] : journal) {
    // Listed files and their ".part" siblings are the run's to check; recorded
    // ones are removed once a run completes without them.
    if (listed.contains(path) || recorded.contains(path)) {
      left.emplace(path, made);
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
    if (made) cleared = removed(**folder, relative->filename()) && cleared;
    if (!cleared) left.emplace(path, made);
  }
  return left;
}

RunJournal unlisted_unrecorded(const RunJournal& journal, const std::vector<Entry>& entries,
                               const VerifiedFiles& recorded) {
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  RunJournal left;
  for (const auto& [path, made] : journal) {
    if (!listed.contains(path) && !recorded.contains(path)) left.emplace(path, made);
  }
  return left;
}

void note_write(RunJournal& journal, const std::string& list_path, bool makes_it) {
  auto [place, added] = journal.try_emplace(list_path, makes_it);
  if (!added) place->second = place->second || makes_it;
}

}  // namespace valmorin
