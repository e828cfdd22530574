#include "support/folder_snapshot.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace valmorin::test {

namespace fs = std::filesystem;

// Walks the folder recursively and maps each entry's path, relative to the folder and with forward
// slashes, to a text that changes whenever the entry's kind, link target, permission bits or bytes
// change, so two snapshots can be compared with ==.
FolderSnapshot snapshot_folder(const fs::path& folder) {
  FolderSnapshot snapshot;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(item.path(), folder).generic_string();
    // symlink_status, not status, so that a link is described by its target text and is never
    // followed.
    const fs::file_status status = item.symlink_status();
    if (fs::is_symlink(status)) {
      snapshot[relative] = "link to " + fs::read_symlink(item.path()).string();
    } else if (fs::is_directory(status)) {
      snapshot[relative] = "folder";
    } else {
      std::ifstream in(item.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      // Permissions are written as a decimal number: mode 0644 gives "file 420: ...".
      snapshot[relative] = "file " + std::to_string(static_cast<unsigned>(status.permissions())) + ": " + bytes.str();
    }
  }
  return snapshot;
}

}  // namespace valmorin::test
