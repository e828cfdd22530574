#pragma once
// A file the launcher wrote is removed only while it is still exactly what it
// wrote: anything the player changed, or put at its name, is theirs to keep.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/files.h"

namespace valmorin {

enum class UnchangedRemoval {
  removed,        // it held the content and nothing has the name any more
  not_unchanged,  // nothing there, or anything but a plain file of the content
  not_removable,  // it held the content, but the deletion failed
};

// Removes the plain file at `name` in `folder` when it holds exactly `size`
// bytes with the SHA-256 `digest` (as 64 lowercase hexadecimal digits). Never
// through a link, and never a folder, a pipe or a device. The file checked is
// the one opened, and the name is deleted only while it still names that
// file; one put there after the check is still removed with it (a race the
// system gives no way to close). Reads the file whole when its size matches.
UnchangedRemoval remove_if_unchanged(const platform::Folder& folder, const std::filesystem::path& name,
                                     std::uint64_t size, std::string_view digest);

}  // namespace valmorin
