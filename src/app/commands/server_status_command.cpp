/*
 * Probes the configured game server endpoints and answers the result as JSON, with no error case.
 */
#include "app/commands/commands.h"
#include "app/probe_servers.h"

namespace valmorin {

CommandAnswer server_status_command(const ManagedState& state) {
  return nlohmann::ordered_json(probe_servers(state.config->game_server_endpoints));
}

}  // namespace valmorin
