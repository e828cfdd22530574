#pragma once
// The files a run is about to write, kept in the install folder before it
// writes any, so that a later run can remove what a stopped run left of a
// release that is no longer listed: the state only knows what a run finished.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "update/manifest.h"
#include "update/scan_installed_files.h"
#include "platform/files.h"

namespace valmorin {

inline constexpr char JOURNAL_FILE_NAME[] = ".valmorin-journal.json";

// What a run writes at one listed path.
// On disk: "made", "s", "h".
struct JournalEntry {
  bool made = false;       // nothing stood at its place before the run
  std::uint64_t size = 0;  // of the listed content the run puts there
  std::string digest;      // its SHA-256, as the list writes it

  bool operator==(const JournalEntry&) const = default;
};

// By list path.
using RunJournal = std::unordered_map<std::string, JournalEntry>;

// The journal a run left; a missing or damaged file gives an empty one, and
// so does anything but a plain file of a bounded size (read_launcher_file).
RunJournal load_run_journal(const std::filesystem::path& install_dir);

// Replaced whole, so a kill leaves the old journal or the new one; the
// system's text alone on failure.
Result<void> save_run_journal(const std::filesystem::path& install_dir, const RunJournal& journal);

// Once nothing in it needs care any more; a failure is left to a later run.
void remove_run_journal(const platform::Folder& install_folder);

// Removes what the runs of `journal` left of files that the list no longer
// names and the state does not record: each one's ".part" sibling, and the
// file itself when a run made it and it still holds exactly what the run put
// there. A file that stood there before a run is the player's or the list's,
// never removed; so is one the player changed, or made at that name before
// the run got to it; neither is anything reached through a link. What still
// needs care (listed, recorded, or not removable) is kept in the result, for
// the next journal.
RunJournal clear_stopped_runs(const platform::Folder& install_folder, const RunJournal& journal,
                              const std::vector<Entry>& entries, const VerifiedFiles& recorded);

// The files of the journal that the list does not name and the state does not
// record: after a completed run, those a removal failed for.
RunJournal unlisted_unrecorded(const RunJournal& journal, const std::vector<Entry>& entries,
                               const VerifiedFiles& recorded);

// Adds a file the run is about to write with the entry's content; a file
// once made by a run stays so.
void note_write(RunJournal& journal, const Entry& entry, bool makes_it);

}  // namespace valmorin
