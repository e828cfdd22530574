#pragma once
// The launcher's side of the page's commands: the sixteen names, where each
// runs (inline on the main thread, or as a task of its own) and its arguments.
#include "app/managed_state.h"
#include "shell/shell.h"

namespace valmorin {

// Called by the shell on the main thread. An inline command has answered when
// this returns; a task command is started and answers when its task ends.
// False, with nothing done, for a name outside the sixteen.
bool dispatch_command(Shell& shell, const ManagedState& state, CommandCall call);

}  // namespace valmorin
