/*
 * Tests the channel between a TwinsManager and a twin client double, started by
 * test::start_twin_client with options such as --say, --long-line or --never-ready. The fixture
 * ends any client in its destructor. wait_for polls the shared state through test::wait_for_state,
 * and request_id reads, under the manager's mutex, the counter that accepted session actions
 * advance. The cases cover which client lines become events, the line length bound, stale lines
 * after a close report, refused session actions, and a client that stops reading its input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "support/twin_client.h"
#include "twins/bridge_events.h"
#include "twins/bridge_lines.h"
#include "twins/client_command.h"
#include "twins/client_threads.h"
#include "twins/session_action.h"

namespace valmorin {
namespace {

using test::FakeShell;

using test::twins_events;

class TwinChannel : public ::testing::Test {
 protected:
  // Ending the client here means a failed assertion does not leave its process running.
  ~TwinChannel() override { test::end_twin_client(manager_, shell_); }

  void start(const std::vector<std::string>& arguments, bool prewarm = false) {
    ASSERT_TRUE(test::start_twin_client(manager_, shell_, arguments, prewarm).ok());
  }
  bool wait_for(const std::function<bool(const TwinsShared&)>& condition) {
    return test::wait_for_state(manager_, shell_, condition);
  }
  std::uint64_t request_id() {
    std::lock_guard lock(manager_.guarded().mutex);
    return manager_.guarded().shared.request_id;
  }

  FakeShell shell_;
  // test::quick_twin_timings replaces the default delays. Tests that need the real grace build a
  // TwinsManager without it.
  TwinsManager manager_{test::quick_twin_timings()};
};

// Predicates for wait_for: ready is set, an error text is recorded, or no client is left in the
// shared state.
constexpr auto READY = [](const TwinsShared& s) { return s.state.ready; };
constexpr auto FAILED = [](const TwinsShared& s) { return !s.state.error.empty(); };
constexpr auto ENDED = [](const TwinsShared& s) { return !s.client; };

TEST_F(TwinChannel, EveryTaggedJsonLineIsAnnouncedAndNothingElse) {
  // Of the five lines said, only the array and the spaced fatal object pass read_tagged_line. The
  // truncated object, the untagged text and the tag glued to its JSON do not.
  start({"--say", "VALMORIN_TWINS/1 [1,2]", "--say", "VALMORIN_TWINS/1 {\"event\":", "--say", "sans étiquette",
         "--say", "VALMORIN_TWINS/1{\"event\":\"fatal\"}", "--say", "VALMORIN_TWINS/1 {\"event\":\"fatal\"}\r"});
  // The fatal line sets the error to CLIENT_FAILED_TEXT, which is checked again in the snapshot
  // below.
  ASSERT_TRUE(test::wait_for_announcement(shell_, std::string(CLIENT_FAILED_TEXT)));
  // The install, "ready", the array and the fatal line with its carriage return.
  EXPECT_EQ(twins_events(shell_), 4u);
  EXPECT_EQ(snapshot_state(manager_).error, CLIENT_FAILED_TEXT);
}

TEST_F(TwinChannel, ALineOf131072BytesIsReadAndALongerOneEndsTheClient) {
  // The test waits for an error text and then finds the client still running, which shows the
  // reader went past a line of exactly MAX_BRIDGE_LINE bytes.
  start({"--long-line", std::to_string(MAX_BRIDGE_LINE)});
  ASSERT_TRUE(wait_for(FAILED));
  EXPECT_TRUE(is_client_running(manager_));
  test::end_twin_client(manager_, shell_);

  // One byte more ends the client instead: running is false and no error text is left.
  start({"--long-line", std::to_string(MAX_BRIDGE_LINE + 1)});
  ASSERT_TRUE(wait_for(ENDED));
  const TwinsState ended = snapshot_state(manager_);
  EXPECT_FALSE(ended.running);
  EXPECT_EQ(ended.error, "");
}

TEST_F(TwinChannel, AFloodedErrorStreamIsDrained) {
  // Four million bytes go to the error stream. Reaching ready shows that stream keeps being read
  // while the client runs.
  start({"--flood-stderr", "4000000"});
  EXPECT_TRUE(wait_for(READY));
}

TEST_F(TwinChannel, LinesLeftInThePipeAreNotAppliedOnceTheClientWasReportedEnded) {
  start({"--never-ready"});
  // The generation identifies this client instance. mark_client_closed and read_bridge_messages
  // both take it, so a report about an earlier instance can be told apart.
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(manager_.guarded().mutex);
    generation = manager_.guarded().shared.generation;
  }
  // The watcher's report comes first; a "ready" line is still in the pipe.
  mark_client_closed(manager_, shell_, generation);
  const std::size_t events = twins_events(shell_);
  auto pipe = platform::open_pipe();
  ASSERT_TRUE(pipe.ok());
  ASSERT_TRUE(pipe->writer.write_all("VALMORIN_TWINS/1 {\"event\":\"ready\"}\n", std::chrono::seconds(1)).ok());
  // Closing the write end lets read_bridge_messages reach end of input after the one ready line
  // and return on this thread.
  pipe->writer = platform::PipeWriter();
  read_bridge_messages(manager_, shell_, std::move(pipe->reader), generation);

  const TwinsState after = snapshot_state(manager_);
  EXPECT_FALSE(after.running);
  EXPECT_FALSE(after.ready);
  EXPECT_EQ(twins_events(shell_), events);
}

TEST_F(TwinChannel, SessionActionsAreRefusedBeforeTheClientIsReady) {
  // With no client at all, slot 2 still gets TWO_SESSIONS_ONLY_TEXT, so the slot is checked before
  // readiness; slot 0 then gets CLIENT_NOT_READY_TEXT.
  auto refused = send_session_action(manager_, shell_, "select", 2, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), TWO_SESSIONS_ONLY_TEXT);

  auto none = send_session_action(manager_, shell_, "select", 0, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), CLIENT_NOT_READY_TEXT);

  start({"--never-ready"});
  auto not_ready = send_session_action(manager_, shell_, "open", 1, 5);
  ASSERT_FALSE(not_ready.ok());
  EXPECT_EQ(not_ready.error(), CLIENT_NOT_READY_TEXT);
  // A refused action takes no request id, so the counter stays at 0.
  EXPECT_EQ(request_id(), 0u);
}

TEST_F(TwinChannel, ASessionActionIsSentUnderANewIdAndAnswersTheState) {
  test::TempDir dir;
  const auto log = dir.path() / "log";
  start({"--log", log.string()});
  ASSERT_TRUE(test::wait_for_announcement(shell_, "\"ready\":true"));
  {
    std::lock_guard lock(manager_.guarded().mutex);
    // A stale error is planted here. The empty error in the first answer shows that a sent action
    // clears it.
    manager_.guarded().shared.state.error = "ancien";
  }
  const std::size_t events = twins_events(shell_);
  auto first = send_session_action(manager_, shell_, "select", 1, {});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->error, "");
  EXPECT_TRUE(first->ready);
  // Its own event, and maybe already the one of the client's "ack".
  EXPECT_GE(twins_events(shell_), events + 1);
  // The largest std::uint64_t is used as the character id and must reach the client's log digit
  // for digit.
  auto second = send_session_action(manager_, shell_, "close-twin", 0, 18446744073709551615ull);
  ASSERT_TRUE(second.ok()) << second.error();
  // The two accepted actions used ids 1 and 2.
  EXPECT_EQ(request_id(), 2u);

  // The double answers each action with an "ack"; its log then holds the lines.
  std::string lines;
  // The log is read again and again until close-twin shows up or TWIN_WAIT passes, since the
  // double writes it on its own schedule.
  ASSERT_TRUE(shell_.wait_until(
      [&] {
        auto read = platform::read_whole_file(log);
        lines = read ? *read : "";
        return lines.find("close-twin") != std::string::npos;
      },
      test::TWIN_WAIT));
  // Keys are in byte order, a missing character id is written as null, and "v":1 is added, as
  // client_command_line does.
  EXPECT_EQ(lines,
            "{\"characterId\":null,\"id\":1,\"op\":\"select\",\"slot\":1,\"v\":1}\n"
            "{\"characterId\":18446744073709551615,\"id\":2,\"op\":\"close-twin\",\"slot\":0,\"v\":1}\n");
}

TEST_F(TwinChannel, APrewarmedReadyClientTakesActionsAndTheAnswerShowsItsRealState) {
  // Starts a prewarmed client.
  start({}, true);
  ASSERT_TRUE(wait_for(READY));
  auto sent = send_session_action(manager_, shell_, "select", 0, {});
  ASSERT_TRUE(sent.ok()) << sent.error();
  // The answer carries the client's real state (running, account 42), while snapshot_state still
  // hides the prewarmed client.
  EXPECT_TRUE(sent->running);
  EXPECT_EQ(sent->account_id, 42u);
  EXPECT_FALSE(snapshot_state(manager_).running);
  // The last announcement is still the initial state, so the page sees no client.
  EXPECT_EQ(shell_.events().back().payload_json, serialize_twins_state(initial_twins_state()));
}

TEST_F(TwinChannel, AClientThatStopsReadingGetsATimelyRefusalAndNoEvent) {
  start({"--stop-reading"});
  ASSERT_TRUE(test::wait_for_announcement(shell_, "\"ready\":true"));
  Result<TwinsState> sent = TwinsState{};
  std::size_t events = 0;
  std::uint64_t sent_before = 0;
  // Actions are sent until one fails. events and sent_before keep the values from just before the
  // failing send.
  while (sent.ok()) {
    events = twins_events(shell_);
    sent_before = request_id();
    sent = send_session_action(manager_, shell_, "select", 0, {});
  }
  // The failing send still took an id (sent_before + 1) but announced no event.
  EXPECT_EQ(sent.error(), CLIENT_NOT_RESPONDING_TEXT);
  EXPECT_EQ(twins_events(shell_), events);
  EXPECT_EQ(request_id(), sent_before + 1);
  // Shutting such a client down still ends it.
  EXPECT_EQ(shutdown_client(manager_, shell_), ClientEnd::terminated);
}

}  // namespace
}  // namespace valmorin
