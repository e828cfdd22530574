#include "update/update_targets.h"

#include <algorithm>

#include "update/safe_path.h"

namespace valmorin {

bool is_digest_text(std::string_view text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return text.size() == 64 && std::all_of(text.begin(), text.end(), hex);
}

Result<TargetTable> build_target_table(const std::filesystem::path& install_dir, const std::vector<Entry>& entries) {
  TargetTable targets;
  for (const Entry& entry : entries) {
    auto relative = safe_relative_path(entry.path);
    if (!relative) return fail("Chemin refusé dans la liste : " + entry.path);
    if (!is_digest_text(entry.digest)) return fail("Empreinte invalide pour " + entry.path);
    targets.insert_or_assign(entry.path, install_dir / *relative);
  }
  return targets;
}

}  // namespace valmorin
