#pragma once
// The status snapshot that the page shows: the answer of `status` and
// `set_install_dir`.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/launcher_config.h"
#include "common/result.h"

namespace valmorin {

struct LauncherStatus {
  std::string install_dir;                       // as text, invalid parts replaced
  std::optional<std::string> installed_version;  // none when nothing is installed
  bool game_present = false;
  std::string url;  // update base address
  std::string launcher_version;
  bool preview = false;
  bool twins_client = false;
};

// Reads the install folder, its state file and the game executable anew; the
// only failure is that of resolve_install_dir.
Result<LauncherStatus> build_status(const LauncherConfig& config);

// The object with the keys in declaration order.
nlohmann::ordered_json launcher_status_json(const LauncherStatus& status);

}  // namespace valmorin
