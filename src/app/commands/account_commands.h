#pragma once
// The bodies of the site account commands.
#include <string_view>

#include "app/managed_state.h"
#include "shell/call_reply.h"

namespace valmorin {

CommandAnswer account_available_command(const ManagedState& state);
CommandAnswer account_login_command(const ManagedState& state, std::string_view login, std::string_view password,
                                    std::string_view code);
CommandAnswer account_profile_command(const ManagedState& state);
// Closes the twin client before the session is cleared.
CommandAnswer account_logout_command(const ManagedState& state);

}  // namespace valmorin
