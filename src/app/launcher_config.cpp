/*
 * Builds the launcher's configuration in one pass from two environment variables, built-in
 * constants and the system's per-user folders.
 */
#include "app/launcher_config.h"

#include "app/probe_servers.h"
#include "platform/environment.h"
#include "platform/roaming_folder.h"
#include "platform/user_folders.h"
#include "update/self_path.h"
#include "update/update_addresses.h"

namespace valmorin {

LauncherConfig resolve_launcher_config() {
  LauncherConfig config;
  // The variable's value, possibly absent, goes to update_base_url, which picks between it and the
  // built-in base.
  config.update_base_url = update_base_url(platform::environment_variable("VALMORIN_UPDATE_URL"));
  config.account_service_base = VALMORIN_ACCOUNT_SERVICE_BASE;
  config.account_trust_anchor = VALMORIN_ACCOUNT_TRUST_ANCHOR;
  // The built-in endpoint views are copied into owned strings, in probe order.
  config.game_server_endpoints.assign(GAME_SERVER_ENDPOINTS.begin(), GAME_SERVER_ENDPOINTS.end());
  config.roaming_folder = platform::roaming_app_data_folder();
  // When the local folder is unknown, local_folder stays empty.
  if (auto local = platform::local_app_data_folder()) config.local_folder = std::move(*local);
  config.self_path = self_exe_path(platform::environment_variable("VALMORIN_SELF_PATH"));
  return config;
}

}  // namespace valmorin
