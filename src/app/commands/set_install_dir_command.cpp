#include "app/commands/commands.h"
#include "app/set_install_dir.h"

namespace valmorin {

CommandAnswer set_install_dir_command(Shell&, const ManagedState& state, std::string_view dir) {
  const TwinClientGuard twins{
      // No client can be prewarmed before the twin sessions exist.
      .stop_idle_prewarmed_client = [] {},
      .is_client_running = [twins = state.twins] { return twins->is_client_running(); },
  };
  return reply_status(set_install_dir(*state.config, twins, dir));
}

}  // namespace valmorin
