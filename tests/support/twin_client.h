#pragma once
// The twin client double started for real and handed to a manager, and the
// waits that tests of the client's threads need.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/grouped_child.h"
#include "support/fake_shell.h"
#include "twins/twins_manager.h"

namespace valmorin::test {

// Long enough for any real client round trip on a loaded machine; only a
// failing test ever waits that long.
inline constexpr std::chrono::milliseconds TWIN_WAIT{20000};

// Short durations, so a test of a time-out or a grace does not wait for the
// real ones.
TwinsTimings quick_twin_timings();

// Starts the double with these arguments and installs it for game account 42
// (not prewarmed), in the strongest way at or below `strongest` that the
// system grants.
Result<void> start_twin_client(const TwinsManager& manager, Shell& shell, const std::vector<std::string>& arguments,
                               bool prewarm = false,
                               platform::ChildContainment strongest = platform::ChildContainment::user_and_pid_namespaces);

// Waits until the manager's state (the real one, not the page's snapshot)
// satisfies the condition.
bool wait_for_state(const TwinsManager& manager, const FakeShell& shell,
                    const std::function<bool(const TwinsShared&)>& condition);

// Waits until the last "twins-state" event sent holds the fragment: the state
// changes before it is announced, so a test that counts events waits for the
// announcement, not for the state.
bool wait_for_announcement(const FakeShell& shell, const std::string& fragment);

// Shuts the client down and waits until its threads have ended, so none
// outlives the shell a test gave it.
void end_twin_client(const TwinsManager& manager, Shell& shell);

// How many "twins-state" events the shell has carried so far.
std::size_t twins_events(const FakeShell& shell);

}  // namespace valmorin::test
