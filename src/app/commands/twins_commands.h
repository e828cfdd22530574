#pragma once
// The bodies of the twin commands. Connect, prewarm and close run as tasks
// and take their turn on the twin operation lock; action and status answer at
// once on the main thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/managed_state.h"
#include "shell/call_reply.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

struct TwinsConnectArgs {
  std::uint64_t account_id = 0;
  std::uint8_t slot = 0;
  std::optional<std::uint64_t> character_id;
  std::optional<std::string_view> password;  // empty counts as none
};

CommandAnswer twins_connect_command(Shell& shell, const ManagedState& state, const TwinsConnectArgs& args);
CommandAnswer twins_action_command(Shell& shell, TwinsManager& twins, std::string_view action, std::uint8_t slot);
CommandAnswer twins_close_command(Shell& shell, TwinsManager& twins);
CommandAnswer twins_status_command(TwinsManager& twins);
CommandAnswer twins_prewarm_command(Shell& shell, const ManagedState& state, std::uint64_t account_id);

}  // namespace valmorin
