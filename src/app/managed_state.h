#pragma once
// The state that the launcher's handlers share for the whole normal run.
// Copies share the same objects, so a task may keep one.
#include <functional>
#include <memory>
#include <string>

#include "account/account_session.h"
#include "app/launcher_config.h"
#include "common/result.h"
#include "platform/web_address.h"
#include "twins/twins_manager.h"

namespace valmorin {

struct ManagedState {
  std::shared_ptr<const LauncherConfig> config = std::make_shared<LauncherConfig>();
  std::shared_ptr<AccountSession> account = std::make_shared<AccountSession>();
  std::shared_ptr<TwinsManager> twins = std::make_shared<TwinsManager>();
  // Opens an address in the player's browser; tests put a recorder here.
  std::function<Result<void>(const std::string& address)> open_web_address = platform::open_web_address;
};

}  // namespace valmorin
