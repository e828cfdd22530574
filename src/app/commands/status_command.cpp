/*
 * Turns a status result into a command answer, shared with other commands; status_command builds
 * the status from the config.
 */
#include "app/commands/commands.h"
#include "app/launcher_status.h"

namespace valmorin {

CommandAnswer reply_status(const Result<LauncherStatus>& status) {
  if (!status) return fail(status.error());
  return launcher_status_json(*status);
}

CommandAnswer status_command(Shell&, const ManagedState& state) { return reply_status(build_status(*state.config)); }

}  // namespace valmorin
