#pragma once
// What the launcher holds in memory (a session's secrets above all) is out of
// reach of the user's other processes and never written to disk by a crash.
#include "common/result.h"

namespace valmorin::platform {

// Makes this process one that leaves no core file or crash report when it
// crashes, and whose memory the user's other processes can neither read nor
// trace. Called once at start, before any secret exists. What it forks
// inherits it; a program that it starts gets its own from the system. The
// system's text on failure.
Result<void> make_process_undumpable();

}  // namespace valmorin::platform
