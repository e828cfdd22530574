#include "update/remove_if_unchanged.h"

#include "update/file_digest.h"

namespace valmorin {

UnchangedRemoval remove_if_unchanged(const platform::Folder& folder, const std::filesystem::path& name,
                                     std::uint64_t size, std::string_view digest) {
  // A look at the name first: a device or a pipe there is never opened.
  const auto named = folder.attributes(name);
  if (!named || !named->regular || named->size != size) return UnchangedRemoval::not_unchanged;
  auto file = folder.open_for_reading(name);
  if (!file) return UnchangedRemoval::not_unchanged;
  // What was opened may not be what was looked at.
  const auto opened = file->attributes();
  if (!opened || !opened->regular || opened->size != size) return UnchangedRemoval::not_unchanged;
  const auto hashed = sha256_of(*file);
  if (!hashed || *hashed != digest) return UnchangedRemoval::not_unchanged;
  auto removed = folder.remove_file_if_held(name, *file);
  if (removed && !*removed) return UnchangedRemoval::not_unchanged;  // replaced since it was opened
  if (removed || !folder.attributes(name)) return UnchangedRemoval::removed;
  return UnchangedRemoval::not_removable;
}

}  // namespace valmorin
