#include "app/commands/commands.h"
#include "app/probe_servers.h"

namespace valmorin {

CommandAnswer server_status_command() { return nlohmann::ordered_json(probe_servers()); }

}  // namespace valmorin
