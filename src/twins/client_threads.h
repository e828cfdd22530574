#pragma once
// The three threads of each client: the reader of its tagged lines, the
// watcher of its end and the drain of its error stream. Each carries the
// generation of its client and ends by itself; none is ever joined.
#include <cstdint>

#include "platform/pipe_ends.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

// Applies each tagged JSON line to the state and announces it. The end of the
// output, a failed read or an over-long line report the client's end. Ends
// silently once its generation is stale or no client is held any more: lines
// still in the pipe of a client that was reported ended are not applied.
void read_bridge_messages(TwinsManager manager, Shell& shell, platform::PipeReader output, std::uint64_t generation);

// Asks at each interval whether the client has ended and reports it; ends
// silently once its generation is stale or no client is held.
void watch_client_exit(TwinsManager manager, Shell& shell, std::uint64_t generation);

// Reads the error stream and throws it away, so the client never blocks on it.
void drain_client_pipe(platform::PipeReader error);

// Starts the three threads (the drain only for a valid error pipe) for the
// client just installed with that generation. A thread that cannot be started
// leaves no client unwatched: the client is then reported ended.
void start_client_threads(const TwinsManager& manager, Shell& shell, platform::PipeReader output,
                          platform::PipeReader error, std::uint64_t generation);

}  // namespace valmorin
