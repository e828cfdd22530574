#include "update/leftover_parts.h"

#include <string>
#include <string_view>
#include <unordered_set>

#include "update/safe_path.h"
#include "platform/files.h"

namespace valmorin {

void remove_leftover_parts(const TargetTable& targets, const std::vector<Entry>& entries,
                           const VerifiedFiles& unlisted) {
  platform::ParentFolders folders(targets.install_folder());
  const auto remove_part_of = [&](const std::filesystem::path& relative) {
    // A folder that is missing, or a link, holds nothing of the launcher's.
    auto folder = folders.of(relative, false);
    if (!folder) return;
    std::filesystem::path part = relative.filename();
    part += std::string(TEMPORARY_SUFFIX);
    (void)(*folder)->remove_file(part);
  };
  // The list names no ".part" sibling of another listed path (the list check
  // refuses that), so these are never game files.
  for (const Entry& entry : entries) remove_part_of(targets.at(entry.path));
  if (unlisted.empty()) return;

  // A file the list stopped naming may have a sibling that the list names now.
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  for (const auto& [path, known] : unlisted) {
    if (listed.contains(path + std::string(TEMPORARY_SUFFIX))) continue;
    if (auto relative = safe_relative_path(path)) remove_part_of(*relative);
  }
}

}  // namespace valmorin
