#pragma once
// An exclusive lock held on a lock file across processes. The system gives it
// back when its owner ends, even killed.
#include <filesystem>

#include "common/result.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

class FolderLock {
 public:
  // Creates the lock file if needed and waits while another holder has it.
  // The system's text alone on failure.
  static Result<FolderLock> acquire(const std::filesystem::path& lock_file);

 private:
  explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // the lock ends with the descriptor
};

}  // namespace valmorin::platform
