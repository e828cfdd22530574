#include "app/window_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_shell.h"

namespace valmorin {
namespace {

using test::FakeShell;

// Stands in for a running (or prewarmed) twin client.
class StandInClient final : public TwinClient {
 public:
  explicit StandInClient(std::shared_ptr<std::atomic<int>> shutdowns) : shutdowns_(std::move(shutdowns)) {}
  void shut_down() override { ++*shutdowns_; }

 private:
  std::shared_ptr<std::atomic<int>> shutdowns_;
};

WindowEvent close_request() { return WindowEvent{WindowEventKind::close_requested}; }

TEST(CloseHandling, WithoutAClientTheWindowClosesAndTheFlagIsSet) {
  FakeShell shell;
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
  ManagedState state;
  auto shutdowns = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(state.twins->install_client(std::make_unique<StandInClient>(shutdowns)));

  WindowEvent first = close_request();
  WindowEvent second = close_request();
  handle_window_event(shell, state, *shell.main_window(), first);
  handle_window_event(shell, state, *shell.main_window(), second);
  EXPECT_TRUE(first.close_held);
  EXPECT_TRUE(second.close_held);
  EXPECT_EQ(shell.pending_tasks(), 1u);
  EXPECT_EQ(shell.exit_calls(), 0);

  shell.run_tasks();
  EXPECT_EQ(shutdowns->load(), 1);
  EXPECT_EQ(shell.exit_calls(), 1);
  EXPECT_EQ(shell.exit_code(), 0);
  EXPECT_FALSE(state.twins->is_client_running());
}

TEST(CloseHandling, NoClientStartsOnceClosing) {
  ManagedState state;
  FakeShell shell;
  WindowEvent event = close_request();
  handle_window_event(shell, state, *shell.main_window(), event);
  auto shutdowns = std::make_shared<std::atomic<int>>(0);
  EXPECT_FALSE(state.twins->install_client(std::make_unique<StandInClient>(shutdowns)));
  EXPECT_FALSE(state.twins->is_client_running());
}

TEST(SecondStart, RestoresShowsAndFocusesThenTellsThePage) {
  FakeShell shell;
  handle_second_instance(shell, SecondStart{{"valmorin-launcher"}, "/"});
  EXPECT_EQ(shell.main_window()->actions(), (std::vector<std::string>{"unminimize", "show", "set_focus"}));
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].name, "relaunch");
  EXPECT_EQ(shell.events()[0].payload_json, "null");
}

TEST(SecondStart, FailuresAndAMissingWindowDoNotStopTheEvent) {
  FakeShell failing;
  failing.main_window()->fail_actions("fenêtre indisponible");
  handle_second_instance(failing, SecondStart{});
  EXPECT_EQ(failing.main_window()->actions().size(), 3u);
  EXPECT_EQ(failing.events().size(), 1u);

  FakeShell windowless;
  windowless.close_main_window();
  handle_second_instance(windowless, SecondStart{});
  ASSERT_EQ(windowless.events().size(), 1u);
  EXPECT_EQ(windowless.events()[0].name, "relaunch");
}

}  // namespace
}  // namespace valmorin
