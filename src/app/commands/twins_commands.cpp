#include "app/commands/twins_commands.h"

#include <string>

#include "app/not_yet_available.h"

namespace valmorin {

namespace {

CommandAnswer not_yet_available() { return fail(std::string(NOT_YET_AVAILABLE)); }

}  // namespace

CommandAnswer twins_connect_command(Shell&, TwinsManager&, AccountSession&, const TwinsConnectArgs&) {
  return not_yet_available();
}

CommandAnswer twins_action_command(Shell&, TwinsManager&, std::string_view, std::uint8_t) {
  return not_yet_available();
}

CommandAnswer twins_close_command(Shell&, TwinsManager&) { return not_yet_available(); }

CommandAnswer twins_status_command(TwinsManager& twins) { return twins_state_json(snapshot_state(twins)); }

CommandAnswer twins_prewarm_command(Shell&, TwinsManager&, AccountSession&, std::uint64_t) {
  return not_yet_available();
}

}  // namespace valmorin
