#include "update/leftover_parts.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "update/install_state.h"
#include "update/run_journal.h"
#include "update/safe_path.h"
#include "platform/files.h"

namespace valmorin {

namespace {

// The ".part" files of each folder, from one read of its listing: a game of
// tens of thousands of files has few folders and, nearly always, no ".part"
// file at all, where a removal tried for every file costs a call per file.
class LeftoverFinder {
 public:
  explicit LeftoverFinder(const platform::Folder& install_folder) : folders_(install_folder) {}

  // Removes the ".part" sibling of the file that a list path names, if
  // there is one. Paths of one folder mostly come together.
  void remove_part_of(std::string_view list_path) {
    const std::string_view folder_text = list_path.substr(0, list_path.find_last_of('/') + 1);
    if (!current_ || folder_text != current_text_) {
      current_text_ = std::string(folder_text);
      auto [parts, first_time] = parts_by_folder_.try_emplace(current_text_);
      current_ = &parts->second;
      if (first_time) read_parts(list_path);
    }
    if (current_->empty()) return;
    const auto relative = safe_relative_path(list_path);
    if (!relative) return;
    std::string part = relative->filename().native();
    part += TEMPORARY_SUFFIX;
    if (current_->erase(part) == 0) return;
    if (auto folder = folders_.of(*relative, false)) (void)(*folder)->remove_file(part);
  }

 private:
  void read_parts(std::string_view list_path) {
    const auto relative = safe_relative_path(list_path);
    if (!relative) return;
    // A folder that is missing, or a link, holds nothing of the launcher's.
    auto folder = folders_.of(*relative, false);
    if (!folder) return;
    auto names = (*folder)->names_ending_with(TEMPORARY_SUFFIX);
    if (names) current_->insert(names->begin(), names->end());
  }

  platform::ParentFolders folders_;
  std::unordered_map<std::string, std::unordered_set<std::string>> parts_by_folder_;
  std::string current_text_;
  std::unordered_set<std::string>* current_ = nullptr;
};

}  // namespace

void remove_leftover_parts(const TargetTable& targets, const std::vector<Entry>& entries,
                           const VerifiedFiles& unlisted) {
  LeftoverFinder finder(targets.install_folder());
  // The list names no ".part" sibling of another listed path (the list check
  // refuses that), so these are never game files.
  for (const Entry& entry : entries) finder.remove_part_of(entry.path);
  if (unlisted.empty()) return;

  // A file the list stopped naming may have a sibling that the list names now.
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  for (const auto& [path, known] : unlisted) {
    if (listed.contains(path + std::string(TEMPORARY_SUFFIX))) continue;
    finder.remove_part_of(path);
  }
}

void remove_leftover_launcher_parts(const platform::Folder& install_folder) {
  for (const char* name : {STATE_FILE_NAME, JOURNAL_FILE_NAME}) {
    std::string part = name;
    part += TEMPORARY_SUFFIX;
    (void)install_folder.remove_file(part);
  }
}

}  // namespace valmorin
