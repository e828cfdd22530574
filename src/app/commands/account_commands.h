#pragma once
// The bodies of the site account commands.
#include <string_view>

#include "account/account_session.h"
#include "shell/call_reply.h"
#include "twins/twins_manager.h"

namespace valmorin {

CommandAnswer account_available_command();
CommandAnswer account_login_command(AccountSession& session, std::string_view login, std::string_view password,
                                    std::string_view code);
CommandAnswer account_profile_command(AccountSession& session);
CommandAnswer account_logout_command(TwinsManager& twins, AccountSession& session);

}  // namespace valmorin
