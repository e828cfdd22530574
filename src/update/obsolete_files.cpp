#include "update/obsolete_files.h"

#include <string_view>
#include <unordered_set>

#include "update/remove_if_unchanged.h"
#include "update/safe_path.h"
#include "platform/files.h"

namespace valmorin {

VerifiedFiles unlisted_records(const VerifiedFiles& previous, const std::vector<Entry>& entries) {
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  VerifiedFiles unlisted;
  for (const auto& [path, known] : previous) {
    if (!listed.contains(path)) unlisted.emplace(path, known);
  }
  return unlisted;
}

void remove_obsolete_files(const platform::Folder& install_folder, const VerifiedFiles& obsolete) {
  platform::ParentFolders folders(install_folder);
  for (const auto& [path, known] : obsolete) {
    auto relative = safe_relative_path(path);
    if (!relative) continue;
    // Only what the record vouches for is the launcher's: a file the player
    // changed since, or that cannot be deleted, or lies behind a link, stays;
    // it is no longer recorded, so later runs leave it alone.
    auto folder = folders.of(*relative, false);
    if (folder) (void)remove_if_unchanged(**folder, relative->filename(), known.size, known.digest);
  }
}

}  // namespace valmorin
