/*
 * Gives each client detached threads that are counted through manager.threads(): an error drain,
 * an exit watcher and a reader of bridge lines. The watcher and the reader carry a generation and
 * check it under the state mutex before touching shared state. So the threads of a replaced client
 * stop instead of changing the new client's state. Both report the client's end through
 * mark_client_closed.
 */
#include "twins/client_threads.h"

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "twins/bridge_events.h"
#include "twins/bridge_lines.h"

namespace valmorin {

namespace {

// Counts a thread from before it starts until its body has returned.
template <class Body>
bool start_counted(const TwinsManager& manager, Body body) {
  // Counted before the thread exists; if std::thread throws, the count is undone and false is
  // returned.
  manager.threads().started();
  try {
    std::thread([manager, body = std::move(body)]() mutable {
      body();
      manager.threads().ended();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    manager.threads().ended();
    return false;
  }
}

bool is_current(const TwinsShared& shared, std::uint64_t generation) {
  return shared.generation == generation && shared.client.has_value();
}

}  // namespace

void read_bridge_messages(TwinsManager manager, Shell& shell, platform::PipeReader output, std::uint64_t generation) {
  BridgeLineReader lines(output);
  std::string line;
  for (;;) {
    // Any outcome other than a line (end, too_long or failed) is treated as the client ending.
    if (lines.next(line) != BridgeLineReader::Outcome::line) {
      mark_client_closed(manager, shell, generation);
      return;
    }
    auto event = read_tagged_line(line);
    // Lines without the tag, or whose JSON does not parse, are skipped.
    if (!event) continue;
    {
      std::lock_guard lock(manager.guarded().mutex);
      // Checked after parsing and before applying, under the same lock, so a stale reader never
      // changes state.
      if (!is_current(manager.guarded().shared, generation)) return;
      apply_bridge_event(manager.guarded().shared, *event);
    }
    emit_twins_state(manager, shell);
  }
}

void watch_client_exit(TwinsManager manager, Shell& shell, std::uint64_t generation) {
  for (;;) {
    std::this_thread::sleep_for(manager.timings().exit_watch_interval);
    // Starts as false so that, on a stale generation, the loop returns before this value is ever
    // read.
    Result<bool> ended = false;
    {
      std::lock_guard lock(manager.guarded().mutex);
      TwinsShared& shared = manager.guarded().shared;
      if (!is_current(shared, generation)) return;
      ended = shared.client->process.has_ended();
    }
    // A failed has_ended query counts the same as an ended process.
    if (!ended || *ended) {
      mark_client_closed(manager, shell, generation);
      return;
    }
  }
}

void drain_client_pipe(platform::PipeReader error) {
  char chunk[4096];
  for (;;) {
    auto count = error.read(chunk, sizeof chunk);
    // A read error or the end of the stream ends the drain.
    if (!count || *count == 0) return;
  }
}

void start_client_threads(const TwinsManager& manager, Shell& shell, platform::PipeReader output,
                          platform::PipeReader error, std::uint64_t generation) {
  if (error.valid()) {
    // Without its drain the client may block on a full error stream, but it
    // is still watched and read.
    (void)start_counted(manager, [error = std::move(error)]() mutable { drain_client_pipe(std::move(error)); });
  }
  const bool watched = start_counted(manager, [manager, &shell, generation] {
    watch_client_exit(manager, shell, generation);
  });
  const bool read = start_counted(manager, [manager, &shell, output = std::move(output), generation]() mutable {
    read_bridge_messages(manager, shell, std::move(output), generation);
  });
  // If the watcher or the reader could not start, the client is reported ended; a missing drain
  // alone is accepted.
  if (!watched || !read) mark_client_closed(manager, shell, generation);
}

}  // namespace valmorin
