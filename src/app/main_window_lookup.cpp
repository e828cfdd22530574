/*
 * Looks up the main window by its configured label through the shell.
 */
#include "app/main_window_lookup.h"

#include "config/main_window.h"

namespace valmorin {

std::shared_ptr<ShellWindow> main_window(Shell& shell) { return shell.window(MAIN_WINDOW_LABEL); }

}  // namespace valmorin
