#include "app/commands/account_commands.h"

#include <string>

#include "app/not_yet_available.h"

namespace valmorin {

namespace {

CommandAnswer not_yet_available() { return fail(std::string(NOT_YET_AVAILABLE)); }

}  // namespace

CommandAnswer account_available_command() { return not_yet_available(); }

CommandAnswer account_login_command(AccountSession&, std::string_view, std::string_view, std::string_view) {
  return not_yet_available();
}

// Nobody can sign in with this build, so no profile is ever held; the page
// then starts the plain game from Play.
CommandAnswer account_profile_command(AccountSession&) { return nlohmann::ordered_json(nullptr); }

CommandAnswer account_logout_command(TwinsManager&, AccountSession&) { return not_yet_available(); }

}  // namespace valmorin
