/*
 * Drives apply_bridge_event with single JSON lines parsed by read_generic_json, checking what each
 * event changes in a TwinsShared. before_report builds a known state that every rejected or
 * unrelated event must leave untouched. State events must pass every rule or change nothing, and
 * when taken they replace both sessions at once. Acks count only when they answer the current
 * request id and do not come from the client. Ready, fatal and error events are matched by exact
 * name, and is_client_source accepts only the exact text "client".
 */
#include "twins/bridge_events.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json_generic.h"

namespace valmorin {
namespace {

// A line that fails to parse records a test failure but still yields a null value, so
// apply_bridge_event also runs with non-object input.
nlohmann::json event_of(const std::string& text) {
  auto value = read_generic_json(text);
  EXPECT_TRUE(value.ok()) << text;
  return value ? *value : nlohmann::json();
}

// A state that every rejected report must leave exactly as it is.
TwinsShared before_report() {
  // Each field holds a sentinel. A state event must never touch "avant", request_id 3 is the id
  // that acks must match, and the phases show whether the sessions were replaced.
  TwinsShared shared;
  shared.state.active = 1;
  shared.state.error = "avant";
  shared.state.sessions[0].phase = "login";
  shared.state.sessions[1].phase = "servers";
  shared.request_id = 3;
  return shared;
}

// The second session in object form; every taken state case expects its phase "closed" in session
// 1.
constexpr const char* SLOT1 = R"({"slot":1,"phase":"closed"})";

// The cases show that 1 is kept as the active slot, while 5, -1, null, a missing key, 1.0 and 1e0
// fall back to 0 without refusing the report. The array form takes three to eight values, since
// two or nine values are refused. A character array needs five values, and a character object
// without sex is refused, while the next test keeps one that has sex.
TEST(StateEvent, ReplacesBothSessionsOnlyWhenTheReportFollowsEveryRule) {
  struct Case {
    std::string sessions_and_active;  // the members after "event"
    bool taken;
    std::uint8_t active;  // when taken
  };
  const Case cases[] = {
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + R"(],"active":1)", true, 1},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + R"(],"active":5)", true, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + "]", true, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + R"(],"active":null)", true, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + R"(],"active":-1)", true, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + R"(],"active":1.0)", true, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + R"(],"active":1e0)", true, 0},
      // An unknown key is ignored, a missing `error` is empty, a repeated key
      // counts with its last value.
      {std::string(R"("sessions":[{"slot":0,"phase":1,"phase":"game-ready","autre":[1]},)") + SLOT1 + "]", true, 0},
      // The array form: the first three values, later ones left off.
      {R"("sessions":[[0,4,"game-ready"],[1,0,"closed",false,"",0,"",[]]],"active":1)", true, 1},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","characters":[[5,"A",1,2,0]]},)") + SLOT1 + "]",
       true, 0},
      // Rejected: count, order, missing or ill-typed values.
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"},)") + SLOT1 + "," + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[)") + SLOT1 + R"(,{"slot":0,"phase":"game-ready"}])", false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready"}])"), false, 0},
      {std::string(R"("sessions":[{"slot":0},)") + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","characterId":null},)") + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","characterId":1.0},)") + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","generation":-1},)") + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[{"slot":256,"phase":"game-ready"},)") + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","busy":"oui"},)") + SLOT1 + "]", false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","characters":[[5,"A",1,2]]},)") + SLOT1 + "]",
       false, 0},
      {std::string(R"("sessions":[{"slot":0,"phase":"game-ready","characters":[{"id":5,"name":"A","level":1,"class_id":2}]},)") +
           SLOT1 + "]",
       false, 0},
      {R"("sessions":[[0,4],[1,0,"closed"]])", false, 0},
      {R"("sessions":[[0,4,"a",false,"",0,"",[],9],[1,0,"closed"]])", false, 0},
      {R"("sessions":[0,1],"active":0)", false, 0},
      {R"("sessions":{"0":{"slot":0,"phase":"a"}},"active":0)", false, 0},
      {R"("active":0)", false, 0},
  };
  for (const Case& c : cases) {
    TwinsShared shared = before_report();
    // Splices each case's members into a state event line, after the "event" member.
    apply_bridge_event(shared, event_of(R"({"event":"state",)" + c.sessions_and_active + "}"));
    if (c.taken) {
      EXPECT_EQ(shared.state.sessions[0].phase, "game-ready") << c.sessions_and_active;
      EXPECT_EQ(shared.state.sessions[1].phase, "closed") << c.sessions_and_active;
      // A taken report whose session gives no error leaves that session's error empty, even though
      // nothing here cleared it.
      EXPECT_EQ(shared.state.sessions[0].error, "") << c.sessions_and_active;
      EXPECT_EQ(shared.state.active, c.active) << c.sessions_and_active;
    } else {
      EXPECT_EQ(shared.state.sessions[0].phase, "login") << c.sessions_and_active;
      EXPECT_EQ(shared.state.sessions[1].phase, "servers") << c.sessions_and_active;
      EXPECT_EQ(shared.state.active, 1) << c.sessions_and_active;
    }
    // Whether a state report is taken or refused, it never changes the top-level error.
    EXPECT_EQ(shared.state.error, "avant");
  }
}

TEST(StateEvent, KeepsEveryReportedValue) {
  TwinsShared shared = before_report();
  // Sends the largest 64-bit generation, the largest 32-bit level and a sex of 255, so any
  // narrowing while storing them would show.
  apply_bridge_event(shared, event_of(R"({"event":"state","active":0,"sessions":[)"
                                      R"({"slot":0,"generation":18446744073709551615,"phase":"characters","busy":true,)"
                                      R"("error":"denied","characterId":12,"characterName":"Lou",)"
                                      R"("characters":[{"id":12,"name":"Lou","level":4294967295,"class_id":7,"sex":255}]},)"
                                      R"({"slot":1,"phase":"closed"}]})"));
  const Session& principal = shared.state.sessions[0];
  EXPECT_EQ(principal.generation, 18446744073709551615ull);
  EXPECT_TRUE(principal.busy);
  EXPECT_EQ(principal.error, "denied");
  EXPECT_EQ(principal.character_id, 12u);
  EXPECT_EQ(principal.character_name, "Lou");
  ASSERT_EQ(principal.characters.size(), 1u);
  EXPECT_EQ(principal.characters[0].level, 4294967295u);
  EXPECT_EQ(principal.characters[0].sex, 255);
  EXPECT_EQ(shared.state.active, 0);
}

// Id 3 matches request_id from before_report. ok true clears the error, and the two known error
// codes map to their own texts. Any other, missing or non-string error becomes
// ACTION_UNAVAILABLE_TEXT. A source other than the text "client", even a number, still counts,
// while a string or fractional id, an earlier id or a non-boolean ok is ignored.
TEST(AckEvent, CountsOnlyTheReplyToTheCurrentAction) {
  struct Case {
    std::string members;
    std::string error;  // the twin state's message afterwards
  };
  const Case cases[] = {
      {R"("id":3,"ok":true)", ""},
      {R"("id":3,"ok":true,"source":"bridge")", ""},
      {R"("id":3,"ok":true,"source":5)", ""},
      {R"("id":3,"ok":false,"error":"session-still-running")", std::string(SESSION_STILL_RUNNING_TEXT)},
      {R"("id":3,"ok":false,"error":"session-already-open")", std::string(SESSION_ALREADY_OPEN_TEXT)},
      {R"("id":3,"ok":false,"error":"autre")", std::string(ACTION_UNAVAILABLE_TEXT)},
      {R"("id":3,"ok":false)", std::string(ACTION_UNAVAILABLE_TEXT)},
      {R"("id":3,"ok":false,"error":7)", std::string(ACTION_UNAVAILABLE_TEXT)},
      // Not counted: the client's own replies, earlier or unusable ids, no
      // usable `ok`.
      {R"("id":3,"ok":true,"source":"client")", "avant"},
      {R"("id":2,"ok":true)", "avant"},
      {R"("id":"3","ok":true)", "avant"},
      {R"("id":3.0,"ok":true)", "avant"},
      {R"("ok":true)", "avant"},
      {R"("id":3)", "avant"},
      {R"("id":3,"ok":"true")", "avant"},
  };
  for (const Case& c : cases) {
    TwinsShared shared = before_report();
    apply_bridge_event(shared, event_of(R"({"event":"ack",)" + c.members + "}"));
    EXPECT_EQ(shared.state.error, c.error) << c.members;
    // An ack never touches the sessions, whether it is counted or not.
    EXPECT_EQ(shared.state.sessions[0].phase, "login");
  }
}

TEST(AckEvent, BeforeTheFirstActionIdZeroCounts) {
  // A default-built TwinsShared accepts id 0, so an ack for the first action is counted before any
  // request has been made.
  TwinsShared shared;
  shared.state.error = "avant";
  apply_bridge_event(shared, event_of(R"({"event":"ack","id":0,"ok":true})"));
  EXPECT_EQ(shared.state.error, "");
}

TEST(BridgeEvents, ReadyFatalAndErrorAndWhatChangesNothing) {
  struct Case {
    std::string line;
    bool ready;
    std::string error;
  };
  // Event names are matched exactly and must be strings inside an object. Ready sets ready and
  // leaves the error alone, while fatal and error both set CLIENT_FAILED_TEXT whatever other
  // members they carry.
  const Case cases[] = {
      {R"({"event":"ready"})", true, "avant"},
      {R"({"event":"fatal","detail":1})", false, std::string(CLIENT_FAILED_TEXT)},
      {R"({"event":"error"})", false, std::string(CLIENT_FAILED_TEXT)},
      {R"({"event":"Ready"})", false, "avant"},
      {R"({"event":["ready"]})", false, "avant"},
      {R"({"type":"ready"})", false, "avant"},
      {R"(["ready"])", false, "avant"},
      {R"("ready")", false, "avant"},
      {"12", false, "avant"},
  };
  for (const Case& c : cases) {
    TwinsShared shared = before_report();
    apply_bridge_event(shared, event_of(c.line));
    EXPECT_EQ(shared.state.ready, c.ready) << c.line;
    EXPECT_EQ(shared.state.error, c.error) << c.line;
    // None of these events changes a session.
    EXPECT_EQ(shared.state.sessions[1].phase, "servers");
  }
}

TEST(BridgeEvents, OnlyTheTextClientIsTheClientSource) {
  // Only an exact string match counts: no case folding, no trimming, and no unwrapping of an
  // array.
  EXPECT_TRUE(is_client_source(nlohmann::json("client")));
  for (const nlohmann::json& other : {nlohmann::json("Client"), nlohmann::json("client "), nlohmann::json(nullptr),
                                      nlohmann::json::array({"client"})}) {
    EXPECT_FALSE(is_client_source(other)) << other.dump();
  }
}

}  // namespace
}  // namespace valmorin
