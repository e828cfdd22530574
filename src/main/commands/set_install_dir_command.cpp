/*
 * Answers the install-folder command with the NOT_YET_AVAILABLE failure, ignoring the shell, state
 * and text it is given.
 */
#include <string>

#include "main/commands/commands.h"
#include "main/not_yet_available.h"

namespace valmorin {

CommandAnswer set_install_dir_command(Shell&, const ManagedState&, std::string_view) {
  return fail(std::string(NOT_YET_AVAILABLE));
}

}  // namespace valmorin
