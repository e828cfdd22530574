#pragma once
#include <memory>

#include "shell/shell.h"

namespace valmorin {

// The window labelled "main", or none once it is gone.
std::shared_ptr<ShellWindow> main_window(Shell& shell);

}  // namespace valmorin
