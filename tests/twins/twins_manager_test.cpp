/*
 * Tests the client lifecycle in TwinsManager with real processes. It covers installing and
 * readiness, prewarmed clients hidden from the page, and shutdown with its grace followed by a
 * kill. It also covers ends a client reaches by itself, stale close reports and the first-come
 * order of the operations lock. Shared state is read under manager.guarded().mutex. Process ends
 * are watched through pidfds from process_handle, so the test can check grandchildren and
 * processes in their own session, not only its own children.
 */
#include "twins/twins_manager.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/child_processes.h"
#include "support/escaping_helpers.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "support/twin_client.h"
#include "twins/bridge_events.h"

namespace valmorin {
namespace {

using test::FakeShell;

using test::twins_events;

// The PID of the installed client, or -1 when there is none, read under the manager's mutex.
int client_pid(const TwinsManager& manager) {
  std::lock_guard lock(manager.guarded().mutex);
  const auto& client = manager.guarded().shared.client;
  return client ? client->process.id() : -1;
}

// A descriptor that becomes readable once the process has ended; any
// process, not only a child.
platform::UniqueFd process_handle(int pid) {
  // pidfd_open is called through syscall. A failed call yields -1, and the tests assert valid()
  // before using the handle.
  return platform::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool ends_within(const platform::UniqueFd& handle, std::chrono::milliseconds timeout) {
  // A pidfd polls readable once its process has ended, so poll returns 1 then. A zero timeout
  // checks without waiting.
  pollfd wait{.fd = handle.get(), .events = POLLIN, .revents = 0};
  return ::poll(&wait, 1, static_cast<int>(timeout.count())) == 1;
}

class TwinClient : public ::testing::Test {
 protected:
  ~TwinClient() override { test::end_twin_client(manager_, shell_); }

  bool ready() {
    return test::wait_for_state(manager_, shell_, [](const TwinsShared& s) { return s.state.ready; });
  }

  FakeShell shell_;
  TwinsManager manager_{test::quick_twin_timings()};
};

TEST_F(TwinClient, AShutdownWithoutAClientStillResetsAndAnnounces) {
  {
    std::lock_guard lock(manager_.guarded().mutex);
    TwinsShared& shared = manager_.guarded().shared;
    shared.remembered = RememberedLogin{.login = "a", .password = SecretBuffer("secret"), .login_account_id = 3};
    shared.state.account_id = 3;
    shared.state.error = "vieux";
    shared.request_id = 5;
  }
  // With no client to end, the result is none. The generation still moves to 1, the remembered
  // login is cleared, the state is reset, and one twins-state event carries the initial state.
  EXPECT_EQ(shutdown_client(manager_, shell_), ClientEnd::none);
  std::lock_guard lock(manager_.guarded().mutex);
  const TwinsShared& shared = manager_.guarded().shared;
  EXPECT_EQ(shared.generation, 1u);
  EXPECT_FALSE(shared.remembered);
  EXPECT_EQ(serialize_twins_state(shared.state), serialize_twins_state(initial_twins_state()));
  EXPECT_EQ(shared.request_id, 5u);  // never reset
  ASSERT_EQ(shell_.events().size(), 1u);
  EXPECT_EQ(shell_.events()[0].name, "twins-state");
  EXPECT_EQ(shell_.events()[0].payload_json, serialize_twins_state(initial_twins_state()));
}

TEST_F(TwinClient, AnInstalledClientRunsAndBecomesReady) {
  ASSERT_TRUE(test::start_twin_client(manager_, shell_, {}).ok());
  EXPECT_TRUE(is_client_running(manager_));
  // A client started without prewarm is not counted as an idle prewarmed one.
  EXPECT_FALSE(has_idle_prewarmed_client(manager_));
  ASSERT_TRUE(test::wait_for_announcement(shell_, "\"ready\":true"));
  const TwinsState seen = snapshot_state(manager_);
  EXPECT_TRUE(seen.running);
  EXPECT_EQ(seen.account_id, 42u);
  // The latest announcement is exactly the snapshot.
  EXPECT_EQ(shell_.events().back().payload_json, serialize_twins_state(seen));

  auto second = test::start_twin_client(manager_, shell_, {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), CLIENT_ALREADY_OPEN_TEXT);
}

TEST_F(TwinClient, APrewarmedClientIsHiddenFromThePageButCountsAsRunning) {
  ASSERT_TRUE(test::start_twin_client(manager_, shell_, {}, true).ok());
  ASSERT_TRUE(ready());
  EXPECT_TRUE(is_client_running(manager_));
  EXPECT_TRUE(has_idle_prewarmed_client(manager_));
  const std::string initial = serialize_twins_state(initial_twins_state());
  EXPECT_EQ(serialize_twins_state(snapshot_state(manager_)), initial);
  // Every announcement carries the initial state, so the page never sees the prewarmed client.
  for (const auto& event : shell_.events()) EXPECT_EQ(event.payload_json, initial);
}

TEST_F(TwinClient, AClientThatEndsOnShutdownIsNotKilled) {
  // The real grace: the client's own end must be seen, not waited out.
  TwinsManager patient;
  ASSERT_TRUE(test::start_twin_client(patient, shell_, {}).ok());
  ASSERT_TRUE(test::wait_for_state(patient, shell_, [](const TwinsShared& s) { return s.state.ready; }));
  // exited means the client ended by itself within the grace.
  EXPECT_EQ(shutdown_client(patient, shell_), ClientEnd::exited);
  EXPECT_FALSE(is_client_running(patient));
  EXPECT_TRUE(patient.threads().wait_until_none(test::TWIN_WAIT));
}

TEST_F(TwinClient, AClientThatIgnoresShutdownIsKilledWithWhatItStarted) {
  test::TempDir dir;
  const auto log = dir.path() / "log";
  // The client ignores shutdown and starts two descendants, one of them in its own session, and
  // writes their PIDs to the log.
  ASSERT_TRUE(test::start_twin_client(
                  manager_, shell_, {"--ignore-shutdown", "--grandchild", "--escaped-grandchild", "--log", log.string()})
                  .ok());
  ASSERT_TRUE(ready());
  auto report = platform::read_whole_file(log);
  ASSERT_TRUE(report.ok());
  int grandchild = 0, escaped = 0;
  // The log begins with "grandchild <pid>" and holds "escaped <pid>" further on.
  ASSERT_EQ(std::sscanf(report->c_str(), "grandchild %d", &grandchild), 1) << *report;
  const std::size_t escaped_at = report->find("escaped ");
  ASSERT_NE(escaped_at, std::string::npos) << *report;
  ASSERT_EQ(std::sscanf(report->c_str() + escaped_at, "escaped %d", &escaped), 1) << *report;
  // The handles are opened while the processes run, so they keep naming these processes after they
  // end.
  const platform::UniqueFd client = process_handle(client_pid(manager_));
  const platform::UniqueFd descendant = process_handle(grandchild);
  // In a session of its own and deaf to SIGTERM: out of reach of any group kill.
  const platform::UniqueFd escapee = process_handle(escaped);
  ASSERT_TRUE(client.valid() && descendant.valid() && escapee.valid());

  // terminated means the client outlasted the grace and was killed.
  EXPECT_EQ(shutdown_client(manager_, shell_), ClientEnd::terminated);
  // A zero timeout: all three must already have ended when shutdown_client returns.
  EXPECT_TRUE(ends_within(client, std::chrono::milliseconds(0)));
  EXPECT_TRUE(ends_within(descendant, std::chrono::milliseconds(0)));
  EXPECT_TRUE(ends_within(escapee, std::chrono::milliseconds(0)));
}

TEST_F(TwinClient, WhatAClientLeftBehindWhenItEndedByItselfEndsWithIt) {
  test::TempDir dir;
  const auto log = dir.path() / "log";
  ASSERT_TRUE(
      test::start_twin_client(manager_, shell_, {"--escaped-grandchild", "--exit-after-first", "--log", log.string()})
          .ok());
  ASSERT_TRUE(ready());
  auto report = platform::read_whole_file(log);
  ASSERT_TRUE(report.ok());
  int escaped = 0;
  ASSERT_EQ(std::sscanf(report->c_str(), "escaped %d", &escaped), 1) << *report;
  const platform::UniqueFd escapee = process_handle(escaped);
  ASSERT_TRUE(escapee.valid());
  // The client ends after its first command; its exit is noticed as before,
  // although the escaped process still holds its output open.
  {
    std::lock_guard lock(manager_.guarded().mutex);
    // {} serves as the double's first command. The write happens under the mutex because the
    // client's input lives in the shared state.
    ASSERT_TRUE(manager_.guarded().shared.client->input.write_all("{}\n", std::chrono::seconds(5)));
  }
  ASSERT_TRUE(test::wait_for_state(manager_, shell_, [](const TwinsShared& s) { return !s.state.running; }));
  // The escaped process is ended after the client's own exit.
  EXPECT_TRUE(ends_within(escapee, test::TWIN_WAIT));
}

// The one check of the real delay: a client that ignores "shutdown" has about
// two seconds before it is killed.
TEST_F(TwinClient, TheRealGraceIsAboutTwoSeconds) {
  // A manager with default timings, so the real grace applies.
  TwinsManager real;
  ASSERT_TRUE(test::start_twin_client(real, shell_, {"--ignore-shutdown"}).ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shutdown_client(real, shell_), ClientEnd::terminated);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_TRUE(real.threads().wait_until_none(test::TWIN_WAIT));
}

TEST_F(TwinClient, AClientThatHoldsItsGuardStoppedDelaysTheCloseOnlyByTheGuardsBound) {
  struct Case {
    const char* what;
    platform::ChildContainment containment;
    const char* how;
  };
  // Two containment modes; the client holds its guard by stopping it or by tracing it.
  const std::vector<Case> cases{
      {"stopped, guard alone", platform::ChildContainment::guard_only, "stop"},
      {"traced by a privileged client, PID namespace alone", platform::ChildContainment::pid_namespace, "trace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The PID namespace case is skipped where the system does not grant CLONE_NEWPID.
    if (c.containment == platform::ChildContainment::pid_namespace &&
        !test::system_grants(CLONE_NEWPID)) {
      continue;
    }
    test::TempDir dir;
    const auto log = dir.path() / "log";
    TwinsManager manager(test::quick_twin_timings());
    ASSERT_TRUE(test::start_twin_client(manager, shell_, {"--hold-guard", c.how, "--grandchild", "--log", log.string()},
                                        false, c.containment)
                    .ok());
    ASSERT_TRUE(test::wait_for_state(manager, shell_, [](const TwinsShared& s) { return s.state.ready; }));
    auto report = platform::read_whole_file(log);
    ASSERT_TRUE(report.ok());
    int grandchild = 0, holder = 0, code = -1;
    ASSERT_EQ(std::sscanf(report->c_str(), "grandchild %d", &grandchild), 1) << *report;
    const std::size_t holder_at = report->find("holder ");
    ASSERT_NE(holder_at, std::string::npos) << *report;
    // The holder's PID and the code it reported; 0 means it holds the guard.
    ASSERT_EQ(std::sscanf(report->c_str() + holder_at, "holder %d %d", &holder, &code), 2) << *report;
    ASSERT_EQ(code, 0) << "the client could not hold its guard";
    const int client = client_pid(manager);
    // The guard is the client's parent process.
    const platform::UniqueFd guard = process_handle(test::parent_of(client));
    std::vector<platform::UniqueFd> processes;
    // processes.back() is the holder.
    for (const int pid : {client, grandchild, holder}) processes.push_back(process_handle(pid));
    ASSERT_TRUE(guard.valid());
    for (const auto& process : processes) ASSERT_TRUE(process.valid());

    // The client ends on "shutdown"; its guard, held, cannot.
    ClientEnd end = ClientEnd::none;
    const auto start = std::chrono::steady_clock::now();
    // The third lambda frees the guard: it kills the holder and sends SIGCONT to the guard.
    EXPECT_TRUE(test::returns_within([&] { end = shutdown_client(manager, shell_); }, test::TWIN_WAIT, [&] {
      ::syscall(SYS_pidfd_send_signal, processes.back().get(), SIGKILL, nullptr, 0);
      ::syscall(SYS_pidfd_send_signal, guard.get(), SIGCONT, nullptr, 0);
    })) << "the close waited on the held guard";
    // The grace, then the guard's bound and the kill: a loaded machine adds
    // to both, never as much as this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    // The client itself ended on shutdown even though its guard was held.
    EXPECT_EQ(end, ClientEnd::exited);
    // The client, its grandchild, the holder and the guard have all ended by the time the close
    // returns.
    for (const auto& process : processes) EXPECT_TRUE(ends_within(process, std::chrono::milliseconds(0)));
    EXPECT_TRUE(ends_within(guard, std::chrono::milliseconds(0)));
    EXPECT_TRUE(manager.threads().wait_until_none(test::TWIN_WAIT));
  }
}

TEST_F(TwinClient, AStaleCloseReportChangesNothing) {
  ASSERT_TRUE(test::start_twin_client(manager_, shell_, {}).ok());
  ASSERT_TRUE(ready());
  std::uint64_t old_generation = 0;
  {
    std::lock_guard lock(manager_.guarded().mutex);
    old_generation = manager_.guarded().shared.generation;
  }
  (void)shutdown_client(manager_, shell_);
  ASSERT_TRUE(test::start_twin_client(manager_, shell_, {}).ok());
  ASSERT_TRUE(test::wait_for_announcement(shell_, "\"ready\":true"));
  const std::size_t events = twins_events(shell_);
  const std::string before = serialize_twins_state(snapshot_state(manager_));

  // The old generation names the first client, so the report must leave the second client and its
  // state untouched.
  mark_client_closed(manager_, shell_, old_generation);
  EXPECT_EQ(twins_events(shell_), events);
  EXPECT_EQ(serialize_twins_state(snapshot_state(manager_)), before);
  EXPECT_TRUE(is_client_running(manager_));
}

TEST_F(TwinClient, AClientThatEndsByItselfLeavesItsSessionsDisconnected) {
  // Slot 0 is game-ready and slot 1 closed, with slot 1 active.
  const std::string state_line =
      R"(VALMORIN_TWINS/1 {"event":"state","active":1,"sessions":[{"slot":0,"phase":"game-ready"},{"slot":1,"phase":"closed"}]})";
  ASSERT_TRUE(test::start_twin_client(manager_, shell_, {"--say", state_line, "--say",
                                                         R"(VALMORIN_TWINS/1 {"event":"fatal"})"})
                  .ok());
  ASSERT_TRUE(test::wait_for_state(manager_, shell_, [](const TwinsShared& s) { return !s.state.error.empty(); }));
  // SIGTERM ends the client from outside, not through shutdown_client.
  ASSERT_EQ(::kill(client_pid(manager_), SIGTERM), 0);
  ASSERT_TRUE(test::wait_for_state(manager_, shell_, [](const TwinsShared& s) { return !s.state.running; }));

  const TwinsState ended = snapshot_state(manager_);
  EXPECT_FALSE(ended.ready);
  EXPECT_EQ(ended.account_id, 42u);
  EXPECT_EQ(ended.active, 1);
  EXPECT_EQ(ended.error, CLIENT_FAILED_TEXT);
  // game-ready turns into disconnected when the client ends, and closed stays closed. The account,
  // the active slot and the fatal error are kept.
  EXPECT_EQ(ended.sessions[0].phase, "disconnected");
  EXPECT_EQ(ended.sessions[1].phase, "closed");
  std::lock_guard lock(manager_.guarded().mutex);
  EXPECT_FALSE(manager_.guarded().shared.client);
  // Neither a client nor the prewarm flag is left.
  EXPECT_FALSE(manager_.guarded().shared.prewarm);
}

TEST_F(TwinClient, AClientThatExitsAtOnceIsReportedEnded) {
  ASSERT_TRUE(test::start_twin_client(manager_, shell_, {"--exit-at-once"}).ok());
  ASSERT_TRUE(test::wait_for_state(manager_, shell_, [](const TwinsShared& s) { return !s.client; }));
  EXPECT_FALSE(is_client_running(manager_));
  EXPECT_TRUE(manager_.threads().wait_until_none(test::TWIN_WAIT));
}

TEST(OperationLock, ServesWaitersInTheOrderTheyAsked) {
  TwinsManager manager;
  std::vector<int> order;
  std::mutex order_mutex;
  std::vector<std::thread> waiters;
  {
    // held keeps the lock, so every waiter below has to queue.
    FairLockGuard held = lock_twins_operations(manager);
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&, i] {
        // Blocks until held is released and each earlier waiter has had its turn.
        FairLockGuard turn = lock_twins_operations(manager);
        std::lock_guard lock(order_mutex);
        order.push_back(i);
      });
      // The next waiter asks only once this one is queued.
      while (manager.operations()->waiting() < static_cast<std::uint64_t>(i + 1)) std::this_thread::yield();
    }
  }
  for (auto& waiter : waiters) waiter.join();
  // The turns follow the order in which the waiters queued.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace valmorin
