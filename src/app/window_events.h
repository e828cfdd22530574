#pragma once
// Closing the window and a second start of the launcher.
#include <memory>

#include "app/managed_state.h"
#include "shell/shell.h"

namespace valmorin {

// Every close request marks the twin manager as closing. While a twin client
// runs, prewarmed or not, the close is held back and the first such request
// starts `exit_task`; otherwise the window closes and the application ends.
void handle_window_event(Shell& shell, const ManagedState& state, ShellWindow& window, WindowEvent& event);

// Shuts the twin client down, then ends the application with code 0 whatever
// the shutdown did. Runs as a task.
void exit_task(Shell& shell, const std::shared_ptr<TwinsManager>& twins);

// Wipes what the launcher keeps of the player's secrets for the run: the
// site session (its token and the site password) and the remembered game
// password. Called once the window's loop has ended, whichever way the run
// ends; a twin client still held is left to end with the launcher.
void forget_secrets_at_exit(const ManagedState& state);

// In the running launcher: restores, shows and focuses the main window (each
// failure ignored), then sends "relaunch" with no payload to the page.
void handle_second_instance(Shell& shell, const SecondStart& start);

}  // namespace valmorin
