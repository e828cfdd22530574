/*
 * Turns each update progress record into a "progress" event sent through the shell.
 */
#include "app/progress_event.h"

namespace valmorin {

ProgressSink send_progress_event(Shell& shell) {
  // The shell is captured by reference, not owned.
  return [&shell](const UpdateProgress& progress) { shell.emit("progress", progress_json(progress)); };
}

}  // namespace valmorin
