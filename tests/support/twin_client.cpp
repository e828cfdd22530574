/*
 * Starts the twin client double as a real child process and hands it to a TwinsManager, then gives
 * tests ways to wait on the result. The waits poll through FakeShell::wait_until for at most
 * TWIN_WAIT: one reads the manager's shared state under its mutex, the other reads the events the
 * shell has sent. end_twin_client shuts the client down and waits until no manager thread is left.
 */
#include "support/twin_client.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/grouped_child.h"

namespace valmorin::test {

TwinsTimings quick_twin_timings() {
  // Each value is far below TWIN_WAIT, so tests of time-outs and graces end quickly while every
  // wait keeps a wide margin.
  return {.write_deadline = std::chrono::milliseconds(100),
          .shutdown_grace = std::chrono::milliseconds(100),
          .shutdown_poll = std::chrono::milliseconds(5),
          .exit_watch_interval = std::chrono::milliseconds(10)};
}

Result<void> start_twin_client(const TwinsManager& manager, Shell& shell, const std::vector<std::string>& arguments,
                               bool prewarm, platform::ChildContainment strongest) {
  auto child = platform::start_grouped_child({.program = VALMORIN_TEST_TWIN_CLIENT,
                                              .arguments = arguments,
                                              .working_folder = "/",
                                              .environment = {},
                                              .refused_step = {},
                                              .strongest = strongest});
  if (!child) return std::move(child).take_error();
  // The client is installed for account 42 with nothing remembered.
  return install_client(manager, shell, std::move(*child), {.account_id = 42, .prewarm = prewarm, .remembered = {}});
}

bool wait_for_state(const TwinsManager& manager, const FakeShell& shell,
                    const std::function<bool(const TwinsShared&)>& condition) {
  return shell.wait_until(
      [&] {
        // The condition runs with the manager's mutex held, and the lock is released after each
        // check.
        std::lock_guard lock(manager.guarded().mutex);
        return condition(manager.guarded().shared);
      },
      TWIN_WAIT);
}

bool wait_for_announcement(const FakeShell& shell, const std::string& fragment) {
  return shell.wait_until(
      [&] {
        const auto events = shell.events();
        // Only the newest "twins-state" event counts: an older one holding the fragment does not
        // end the wait once a later one lacks it.
        for (auto event = events.rbegin(); event != events.rend(); ++event) {
          if (event->name == "twins-state") return event->payload_json.find(fragment) != std::string::npos;
        }
        return false;
      },
      TWIN_WAIT);
}

void end_twin_client(const TwinsManager& manager, Shell& shell) {
  (void)shutdown_client(manager, shell);
  EXPECT_TRUE(manager.threads().wait_until_none(TWIN_WAIT));
}

std::size_t twins_events(const FakeShell& shell) {
  std::size_t count = 0;
  // Each bool adds 0 or 1, so this counts the matching events.
  for (const auto& event : shell.events()) count += event.name == "twins-state";
  return count;
}

}  // namespace valmorin::test
