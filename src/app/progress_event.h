#pragma once
// The update command's progress sink: every record goes to the page.
#include "update/update_progress.h"
#include "shell/shell.h"

namespace valmorin {

// A sink that sends each record to the page as the event "progress". The
// shell must outlive the run; a failed send is the shell's concern, never the
// run's.
ProgressSink send_progress_event(Shell& shell);

}  // namespace valmorin
