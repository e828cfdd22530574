#include "app/commands/commands.h"
#include "app/set_install_dir.h"

namespace valmorin {

CommandAnswer set_install_dir_command(Shell& shell, const ManagedState& state, std::string_view dir) {
  const TwinClientGuard twins{
      // On the main thread, as this command runs inline.
      .stop_idle_prewarmed_client =
          [&shell, twins = state.twins] {
            if (has_idle_prewarmed_client(*twins)) (void)shutdown_client(*twins, shell);
          },
      .is_client_running = [twins = state.twins] { return is_client_running(*twins); },
  };
  return reply_status(set_install_dir(*state.config, twins, dir));
}

}  // namespace valmorin
