/*
 * Answers the update command with the NOT_YET_AVAILABLE failure, leaving the shell and state
 * untouched.
 */
#include <string>

#include "main/commands/commands.h"
#include "main/not_yet_available.h"

namespace valmorin {

CommandAnswer update_command(Shell&, const ManagedState&) {
  return fail(std::string(NOT_YET_AVAILABLE));
}

}  // namespace valmorin
