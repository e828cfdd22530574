/*
 * Runs the update through run_update_command and answers its result text as a JSON string, or its
 * error text as the failure.
 */
#include "app/commands/commands.h"
#include "app/update_command.h"

namespace valmorin {

CommandAnswer update_command(Shell& shell, const ManagedState& state) {
  auto result = run_update_command(shell, state);
  if (!result) return fail(result.error());
  return nlohmann::ordered_json(*result);
}

}  // namespace valmorin
