#include "update/old_executable.h"

#include "platform/files.h"

namespace valmorin {

void remove_old_executable(const std::filesystem::path& self) {
  // Files only: a folder named like the leftover stays.
  (void)platform::remove_file(platform::with_suffix(self, ".old"));
}

}  // namespace valmorin
