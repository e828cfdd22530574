/*
 * Tests how the launcher answers window events: a close request, the end of the run and a second
 * start of the program. A close request marks the twin manager as closing. With a client running,
 * the request is held and a single exit task is queued on the fake shell, and running that task
 * ends the client and exits with code 0. forget_secrets_at_exit is checked through a wipe watcher,
 * which sees the session token, the saved site password and the remembered game password zeroed
 * while a running client is left alone. A second start restores and focuses the main window and
 * emits "relaunch", even when window actions fail or no window exists.
 */
#include "app/window_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_shell.h"
#include "support/twin_client.h"
#include "support/wipe_watch.h"
#include "twins/client_command.h"
#include "twins/session_action.h"

namespace valmorin {
namespace {

using test::FakeShell;

// A launcher state whose twin manager waits only briefly.
ManagedState quick_state() {
  ManagedState state;
  // The short timings keep the tests that end a client from waiting long.
  state.twins = std::make_shared<TwinsManager>(test::quick_twin_timings());
  return state;
}

WindowEvent close_request() { return WindowEvent{WindowEventKind::close_requested}; }

TEST(CloseHandling, WithoutAClientTheWindowClosesAndTheFlagIsSet) {
  FakeShell shell;
  // A default-built state must already hold a twin manager, since state.twins is dereferenced
  // below.
  ManagedState state;
  WindowEvent event = close_request();
  handle_window_event(shell, state, *shell.main_window(), event);
  EXPECT_FALSE(event.close_held);
  EXPECT_TRUE(state.twins->is_closing());
  EXPECT_EQ(shell.pending_tasks(), 0u);
  EXPECT_EQ(shell.exit_calls(), 0);  // the shell ends the application with its last window
}

TEST(CloseHandling, WhileAClientRunsCloseRequestsAreHeldAndOneExitTaskEndsTheApplication) {
  FakeShell shell;
  ManagedState state = quick_state();
  ASSERT_TRUE(test::start_twin_client(*state.twins, shell, {}).ok());

  WindowEvent first = close_request();
  WindowEvent second = close_request();
  handle_window_event(shell, state, *shell.main_window(), first);
  handle_window_event(shell, state, *shell.main_window(), second);
  EXPECT_TRUE(first.close_held);
  EXPECT_TRUE(second.close_held);
  // Two held requests still queue only one exit task.
  EXPECT_EQ(shell.pending_tasks(), 1u);
  EXPECT_EQ(shell.exit_calls(), 0);

  shell.run_tasks();
  EXPECT_EQ(shell.exit_calls(), 1);
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_FALSE(is_client_running(*state.twins));
  // Waits until the manager's threads have all finished, so none outlives the test.
  EXPECT_TRUE(state.twins->threads().wait_until_none(test::TWIN_WAIT));
}

TEST(CloseHandling, AClientThatStopsReadingItsInputCannotHoldTheExitBack) {
  FakeShell shell;
  ManagedState state = quick_state();
  ASSERT_TRUE(test::start_twin_client(*state.twins, shell, {"--stop-reading"}).ok());
  ASSERT_TRUE(test::wait_for_state(*state.twins, shell, [](const TwinsShared& s) { return s.state.ready; }));
  // Actions pile up in its input until the pipe is full; then each write
  // gives up at its deadline instead of blocking the caller for ever.
  Result<TwinsState> sent = TwinsState{};
  // Sends at most 100000 actions and stops at the first failed send.
  for (int i = 0; i < 100000 && sent.ok(); ++i) sent = send_session_action(*state.twins, shell, "select", 0, {});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), CLIENT_NOT_RESPONDING_TEXT);

  WindowEvent close = close_request();
  handle_window_event(shell, state, *shell.main_window(), close);
  EXPECT_TRUE(close.close_held);
  shell.run_tasks();
  // The exit still happens with code 0, though the client never read its input again.
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_FALSE(is_client_running(*state.twins));
  EXPECT_TRUE(state.twins->threads().wait_until_none(test::TWIN_WAIT));
}

TEST(CloseHandling, NoClientStartsOnceClosing) {
  ManagedState state = quick_state();
  FakeShell shell;
  WindowEvent event = close_request();
  handle_window_event(shell, state, *shell.main_window(), event);
  auto installed = test::start_twin_client(*state.twins, shell, {});
  ASSERT_FALSE(installed.ok());
  // Once closing, a start is refused with the already-open text and no client runs.
  EXPECT_EQ(installed.error(), CLIENT_ALREADY_OPEN_TEXT);
  EXPECT_FALSE(is_client_running(*state.twins));
}

// At the end of the run, signed in and with a game password remembered from
// a client that has stopped: each secret's block is wiped as it goes, and a
// twin client still held is left to end with the launcher.
TEST(EndOfRun, TheSessionAndTheRememberedGamePasswordAreWiped) {
  FakeShell shell;
  ManagedState state = quick_state();
  ASSERT_TRUE(test::start_twin_client(*state.twins, shell, {}).ok());
  // Keeps the address of the token's buffer so it can be matched against the wiped blocks after
  // its owner clears it.
  const char* token = nullptr;
  {
    auto held = state.account->lock_token();
    held.token().emplace("jeton-de-session-assez-long-pour-le-tas");
    token = held.token()->data();
  }
  state.account->save_password("mot-de-passe-du-site-assez-long");
  const char* game_password = nullptr;
  {
    // The remembered login is set under the manager's mutex, the same lock held when it is checked
    // below.
    std::lock_guard lock(state.twins->guarded().mutex);
    auto& remembered = state.twins->guarded().shared.remembered;
    remembered = RememberedLogin{.login = "aline", .password = SecretBuffer("mot-de-passe-du-jeu-retenu"),
                                 .login_account_id = 501};
    game_password = remembered->password.data();
  }

  std::vector<test::WipedBlock> wiped;
  {
    // The watch records only wipes done while it is alive, so the closing brace ends the recording
    // right after forget_secrets_at_exit.
    test::WipeWatch watch;
    forget_secrets_at_exit(state);
    wiped = watch.wiped();
  }
  // Three blocks, the saved site password's the third.
  EXPECT_EQ(wiped.size(), 3u);
  for (const char* block : {token, game_password}) {
    EXPECT_TRUE(std::any_of(wiped.begin(), wiped.end(), [&](const test::WipedBlock& w) { return w.block == block; }));
  }
  // Every recorded block must be all zero after its wipe.
  EXPECT_TRUE(std::all_of(wiped.begin(), wiped.end(), [](const test::WipedBlock& w) { return w.all_zero; }));
  EXPECT_FALSE(state.account->is_signed_in());
  EXPECT_FALSE(state.account->copy_saved_password());
  {
    std::lock_guard lock(state.twins->guarded().mutex);
    EXPECT_FALSE(state.twins->guarded().shared.remembered);
  }
  // Wiping secrets does not end the client. shutdown_client below does that.
  EXPECT_TRUE(is_client_running(*state.twins));

  shutdown_client(*state.twins, shell);
  EXPECT_TRUE(state.twins->threads().wait_until_none(test::TWIN_WAIT));
}

TEST(SecondStart, RestoresShowsAndFocusesThenTellsThePage) {
  FakeShell shell;
  handle_second_instance(shell, SecondStart{{"valmorin-launcher"}, "/"});
  // The three window actions must come in exactly this order.
  EXPECT_EQ(shell.main_window()->actions(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].name, "relaunch");
  // The relaunch event carries a null payload.
  EXPECT_EQ(shell.events()[0].payload_json, "null");
}

TEST(SecondStart, FailuresAndAMissingWindowDoNotStopTheEvent) {
  FakeShell failing;
  failing.main_window()->fail_actions("fenêtre indisponible");
  handle_second_instance(failing, SecondStart{});
  // All three actions are still attempted although each one fails.
  EXPECT_EQ(failing.main_window()->actions().size(), 3u);
  EXPECT_EQ(failing.events().size(), 1u);

  FakeShell windowless;
  // Even with no main window, the relaunch event still reaches the page.
  windowless.close_main_window();
  handle_second_instance(windowless, SecondStart{});
  ASSERT_EQ(windowless.events().size(), 1u);
  EXPECT_EQ(windowless.events()[0].name, "relaunch");
}

}  // namespace
}  // namespace valmorin
