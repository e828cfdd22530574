#pragma once
// The bodies of the twin commands.
#include <cstdint>
#include <optional>
#include <string_view>

#include "account/account_session.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

struct TwinsConnectArgs {
  std::uint64_t account_id = 0;
  std::uint8_t slot = 0;
  std::optional<std::uint64_t> character_id;
  std::optional<std::string_view> password;
};

CommandAnswer twins_connect_command(Shell& shell, TwinsManager& twins, AccountSession& session,
                                    const TwinsConnectArgs& args);
CommandAnswer twins_action_command(Shell& shell, TwinsManager& twins, std::string_view action, std::uint8_t slot);
CommandAnswer twins_close_command(Shell& shell, TwinsManager& twins);
CommandAnswer twins_status_command(TwinsManager& twins);
CommandAnswer twins_prewarm_command(Shell& shell, TwinsManager& twins, AccountSession& session,
                                    std::uint64_t account_id);

}  // namespace valmorin
