/*
 * Polls the state snapshot until the client is ready. Before each look it checks the time-out and
 * then the close request.
 */
#include "twins/ready_wait.h"

#include <chrono>
#include <string>
#include <thread>

namespace valmorin {

Result<void> wait_for_ready_client(const TwinsManager& manager, Shell& shell) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  for (;;) {
    // The time-out is checked first, so an expired wait fails even if the client turned ready at
    // that moment.
    if (Clock::now() - started >= manager.timings().connect_timeout) {
      shutdown_client_async(manager, shell);
      return fail(std::string(CLIENT_START_TIMEOUT_TEXT));
    }
    if (manager.is_closing()) {
      shutdown_client_async(manager, shell);
      return fail(std::string(LAUNCHER_CLOSES_TEXT));
    }
    const TwinsState state = snapshot_state(manager);
    // A client that is no longer running is not shut down here.
    if (!state.running) return fail(std::string(CLIENT_STOPPED_AT_START_TEXT));
    if (state.ready) return {};
    std::this_thread::sleep_for(manager.timings().ready_poll);
  }
}

}  // namespace valmorin
