#pragma once
// Opening a web address in the player's browser.
#include <string>

#include "common/result.h"

namespace valmorin::platform {

// Starts the desktop's opener with the address as its one argument; whether
// the browser then shows it is not checked. Fails with the system's text when
// the opener cannot be started.
Result<void> open_web_address(const std::string& address);

}  // namespace valmorin::platform
