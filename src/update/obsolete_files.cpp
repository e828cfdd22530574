#include "update/obsolete_files.h"

#include <string_view>
#include <unordered_set>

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

void remove_obsolete_files(const std::filesystem::path& install_dir, const VerifiedFiles& obsolete) {
  for (const auto& [path, known] : obsolete) {
    auto relative = safe_relative_path(path);
    if (!relative) continue;
    // A file that cannot be deleted stays; it is no longer recorded, so later runs leave it alone.
    (void)platform::remove_file(install_dir / *relative);
  }
}

}  // namespace valmorin
