#pragma once
// The bodies of the launcher core's page commands, run once their arguments
// were taken. Inline ones run on the main thread, the others on a task's own
// thread.
#include <string_view>

#include "common/result.h"
#include "app/launcher_status.h"
#include "app/managed_state.h"
#include "shell/shell.h"

namespace valmorin {

// The status answer: the record's fields in declaration order, or the error
// text unchanged.
CommandAnswer reply_status(const Result<LauncherStatus>& status);

CommandAnswer status_command(Shell& shell, const ManagedState& state);
CommandAnswer set_install_dir_command(Shell& shell, const ManagedState& state, std::string_view dir);
CommandAnswer open_link_command(const ManagedState& state, std::string_view destination);
CommandAnswer update_command(Shell& shell, const ManagedState& state);
CommandAnswer launch_command(Shell& shell, const ManagedState& state);
CommandAnswer news_command(const ManagedState& state);
CommandAnswer server_status_command(const ManagedState& state);

}  // namespace valmorin
