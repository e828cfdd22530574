#include "update/old_executable.h"

#include "update/self_path.h"
#include "platform/files.h"

namespace valmorin {

void remove_old_executable() {
  const auto self = self_exe_path();
  if (!self) return;
  // Files only: a folder named like the leftover stays.
  (void)platform::remove_file(platform::with_suffix(*self, ".old"));
}

}  // namespace valmorin
