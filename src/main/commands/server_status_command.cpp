/*
 * Answers the server status command with a failure holding the NOT_YET_AVAILABLE text.
 */
#include <string>

#include "main/commands/commands.h"
#include "main/not_yet_available.h"

namespace valmorin {

CommandAnswer server_status_command() {
  return fail(std::string(NOT_YET_AVAILABLE));
}

}  // namespace valmorin
