#pragma once
// The record a test hands to the app layer in place of the environment.
#include <string>

#include "app/launcher_config.h"
#include "support/scoped_user_folders.h"

namespace valmorin::test {

inline LauncherConfig config_in(const ScopedUserFolders& folders, std::string update_url = "http://127.0.0.1:9") {
  LauncherConfig config;
  config.update_base_url = std::move(update_url);
  config.roaming_folder = folders.config();
  config.local_folder = folders.data();
  // A closed loopback port: a probe never leaves the machine.
  config.game_server_endpoints = {"127.0.0.1:9"};
  config.account_service_base = "https://127.0.0.1:9/api";
  return config;
}

}  // namespace valmorin::test
