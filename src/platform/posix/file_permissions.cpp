/*
 * Copies the execute bits of one file onto another by path, keeping the target's other mode bits,
 * set-id and sticky bits included; a failed stat or chmod gives the system's text.
 */
#include "platform/file_permissions.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace valmorin::platform {

Result<void> copy_execute_permission(const std::filesystem::path& model, const std::filesystem::path& target) {
  struct stat model_stat;
  if (::stat(model.c_str(), &model_stat) != 0) return fail(os_error_text(errno));
  struct stat target_stat;
  if (::stat(target.c_str(), &target_stat) != 0) return fail(os_error_text(errno));
  const mode_t execute = model_stat.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
  // Example: model 0755 and target 0640 give (0640 & ~0111) | 0111 = 0751.
  const mode_t mode = (target_stat.st_mode & 07777 & ~(S_IXUSR | S_IXGRP | S_IXOTH)) | execute;
  if (::chmod(target.c_str(), mode) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace valmorin::platform
