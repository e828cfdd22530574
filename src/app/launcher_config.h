#pragma once
// What the launcher is pointed at and where its folders are, resolved once at
// start and handed down; nothing below the app layer reads the environment.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace valmorin {

struct LauncherConfig {
  std::string update_base_url;       // VALMORIN_UPDATE_URL or the built-in base
  std::string account_service_base;  // built in
  // A demo or test build's certificate authority for a loopback account
  // service; empty in a release build.
  std::string account_trust_anchor;
  std::vector<std::string> game_server_endpoints;  // probed in this order
  // Per-user roaming and local application data; none when unknown.
  std::optional<std::filesystem::path> roaming_folder;
  std::optional<std::filesystem::path> local_folder;
  // The launcher's own executable, or why it is unknown.
  Result<std::filesystem::path> self_path = fail("unknown path");
};

// Reads the environment and the system once.
LauncherConfig resolve_launcher_config();

}  // namespace valmorin
