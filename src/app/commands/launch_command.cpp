/*
 * Launches the game with callbacks that report the sign-in state and whether the twin client runs,
 * and that minimise the main window. A launch failure becomes the command's error.
 */
#include "app/commands/commands.h"
#include "app/launch_game.h"
#include "app/main_window_lookup.h"

namespace valmorin {

CommandAnswer launch_command(Shell& shell, const ManagedState& state) {
  const LaunchContext context{
      .is_signed_in = [account = state.account] { return account->is_signed_in(); },
      .is_client_running = [twins = state.twins] { return twins->is_client_running(); },
      .minimize_main_window = [&shell]() -> Result<void> {
        auto window = main_window(shell);
        // When no main window is found, minimising counts as done.
        return window ? window->minimize() : Result<void>();
      },
  };
  if (auto launched = launch(*state.config, context); !launched) return fail(launched.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
