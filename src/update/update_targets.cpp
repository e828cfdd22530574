/*
 * Checks a file list's entries before any file is touched and yields a TargetTable that turns list
 * paths into paths relative to the install folder. build_target_table runs the per-entry checks in
 * list order, then launcher_file_clash over the whole list. TargetTable::at repeats the path check
 * on each lookup instead of storing the results.
 */
#include "update/update_targets.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "update/install_state.h"
#include "update/safe_path.h"

namespace valmorin {

bool is_digest_text(std::string_view text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return text.size() == 64 && std::all_of(text.begin(), text.end(), hex);
}

std::optional<std::string> launcher_file_clash(const std::vector<Entry>& entries) {
  // The set holds views into the entries' own strings, so it is valid only while entries is
  // unchanged. It lets an entry "x.part" be matched against a listed "x" in one lookup.
  std::unordered_set<std::string_view> listed;
  for (const Entry& entry : entries) listed.insert(entry.path);
  for (const Entry& entry : entries) {
    if (is_launcher_file(entry.path)) {
      return "Chemin refusé dans la liste : " + entry.path + " (fichier réservé au launcher)";
    }
    std::string_view path = entry.path;
    if (path.ends_with(TEMPORARY_SUFFIX)) {
      const std::string_view written = path.substr(0, path.size() - TEMPORARY_SUFFIX.size());
      if (listed.contains(written)) {
        return "Chemin refusé dans la liste : " + entry.path + " (fichier temporaire de " + std::string(written) + ")";
      }
    }
  }
  return std::nullopt;
}

std::filesystem::path TargetTable::at(std::string_view list_path) const {
  auto relative = safe_relative_path(list_path);
  if (!relative) throw std::out_of_range("chemin refusé : " + std::string(list_path));
  return std::move(*relative);
}

Result<TargetTable> build_target_table(const platform::Folder& install_folder, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    if (!safe_relative_path(entry.path)) return fail("Chemin refusé dans la liste : " + entry.path);
    if (!is_digest_text(entry.digest)) return fail("Empreinte invalide pour " + entry.path);
  }
  if (auto clash = launcher_file_clash(entries); clash) return fail(std::move(*clash));
  return TargetTable(install_folder);
}

}  // namespace valmorin
