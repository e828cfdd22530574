/*
 * Assembles the status snapshot from the install folder, its state file and the game executable,
 * and turns it into the page's JSON object.
 */
#include "app/launcher_status.h"

#include "common/text.h"
#include "config/identity.h"
#include "update/game_executable.h"
#include "app/install_folder.h"
#include "update/install_state.h"

namespace valmorin {

Result<LauncherStatus> build_status(const LauncherConfig& config) {
  auto install_dir = resolve_install_dir(config);
  if (!install_dir) return std::move(install_dir).take_error();
  // load_install_state returns a State directly rather than a Result, so only resolve_install_dir
  // can make this fail.
  State state = load_install_state(*install_dir);
  LauncherStatus status;
  status.install_dir = utf8_lossy(install_dir->string());
  // An empty recorded version is reported as none, which becomes null in the JSON.
  if (!state.version.empty()) status.installed_version = std::move(state.version);
  // Whether the game is present is checked on disk separately from the recorded version, so the
  // two can disagree.
  status.game_present = game_present(*install_dir);
  status.url = config.update_base_url;
  status.launcher_version = std::string(LAUNCHER_VERSION);
  return status;
}

nlohmann::ordered_json launcher_status_json(const LauncherStatus& status) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["install_dir"] = status.install_dir;
  json["installed_version"] = status.installed_version ? nlohmann::ordered_json(*status.installed_version) : nullptr;
  json["game_present"] = status.game_present;
  json["url"] = status.url;
  json["launcher_version"] = status.launcher_version;
  // build_status leaves preview and twins_client at their defaults of false.
  json["preview"] = status.preview;
  json["twins_client"] = status.twins_client;
  return json;
}

}  // namespace valmorin
