#pragma once
// The bodies of the site account commands.
#include <string_view>

#include "account/account_service.h"
#include "app/managed_state.h"
#include "shell/call_reply.h"

namespace valmorin {

// The account service of this run, for the account operations that other
// commands call (fetch_game_account, copy_saved_password...).
AccountServiceSettings account_service_settings(const ManagedState& state);

CommandAnswer account_available_command(const ManagedState& state);
CommandAnswer account_login_command(const ManagedState& state, std::string_view login, std::string_view password,
                                    std::string_view code);
CommandAnswer account_profile_command(const ManagedState& state);
// Closes the twin client before the session is cleared.
CommandAnswer account_logout_command(const ManagedState& state);

}  // namespace valmorin
