#include "platform/owner_only_file.h"

#include "platform/files.h"

namespace valmorin::platform {

Result<void> write_new_owner_only_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = WriteOnlyFile::create_new(path, 0600);
  if (!file) return std::move(file).take_error();
  // Filled through the descriptor that made it: opened again by its path, a
  // link put there meanwhile would take the bytes elsewhere.
  Result<void> written = file->write(bytes);
  if (written) written = file->close();
  if (!written) (void)remove_file(path);
  return written;
}

}  // namespace valmorin::platform
