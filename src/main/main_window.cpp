/*
 * Returns what the shell gives for the window labelled MAIN_WINDOW_LABEL.
 */
#include "main/main_window.h"

#include "config/main_window.h"

namespace valmorin {

std::shared_ptr<ShellWindow> main_window(Shell& shell) { return shell.window(MAIN_WINDOW_LABEL); }

}  // namespace valmorin
