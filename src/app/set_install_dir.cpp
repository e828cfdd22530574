#include "app/set_install_dir.h"

#include <string>

#include "common/text.h"
#include "app/install_folder.h"

namespace valmorin {

Result<LauncherStatus> set_install_dir(const LauncherConfig& config, const TwinClientGuard& twins, std::string_view dir) {
  twins.stop_idle_prewarmed_client();
  if (twins.is_client_running()) return fail(std::string(CLOSE_SESSIONS_BEFORE_FOLDER_CHANGE_TEXT));
  // Trimmed for this test only: the text is stored with its spaces.
  if (trim_unicode_whitespace(dir).empty()) return fail(std::string(EMPTY_FOLDER_TEXT));
  if (auto stored = store_install_dir(config, dir); !stored) return std::move(stored).take_error();
  return build_status(config);
}

}  // namespace valmorin
