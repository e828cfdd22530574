// The twin commands against a signed-in session of the fake account service
// and a prepared game whose client is the twin client double: the checks and
// their order, the three cases of a connect, the password it hands over, the
// ready wait, and the twin start and the update never overlapping.
#include "app/commands/twins_commands.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/account_commands.h"
#include "app/install_folder.h"
#include "app/update_command.h"
#include "common/json_writer.h"
#include "launcher_config_fixture.h"
#include "support/escaping_helpers.h"
#include "support/eventually.h"
#include "support/fake_account_service.h"
#include "support/fake_shell.h"
#include "support/prepared_game.h"
#include "support/scoped_user_folders.h"
#include "support/twin_client.h"
#include "twins/client_start.h"
#include "twins/ready_wait.h"

namespace valmorin {
namespace {

using namespace std::chrono_literals;
using test::json_answer;

// Two login lengths on each side of the 43-byte limit that the twin check enforces for a main
// login.
const std::string LOGIN_43(43, 'b');
const std::string LOGIN_44(44, 'c');

class TwinsCommands : public ::testing::Test {
 protected:
  // Points the config at the fake service and registers answers for authentication and the
  // profile. It then signs in with a site password and stores the game folder. The profile lists
  // accounts 42, 43 and 44. Account 42 has principal character 7 and twin character 8, which the
  // tests below rely on.
  TwinsCommands() {
    LauncherConfig config = test::config_in(folders_);
    config.account_service_base = service_.base();
    config.account_trust_anchor = service_.trust_anchor_file();
    state_.config = std::make_shared<const LauncherConfig>(config);
    state_.twins = std::make_shared<TwinsManager>(timings_);
    service_.answer("auth/authenticate", json_answer(R"({"data":{"access_token":"t"}})"));
    service_.answer("launcher/profile",
                    json_answer(R"({"username":"Aline","characters":[],"game_accounts":[)"
                                R"({"id":42,"login":"Aline_77","characters":[[7,"Ilyra",9,7]],)"
                                R"("twin_characters":[[8,"Tilo",3,2]],"twin_exists":true},)"
                                R"({"id":43,"login":")" + LOGIN_43 + R"(","characters":[],"twin_characters":[],"twin_exists":true},)"
                                R"({"id":44,"login":")" + LOGIN_44 + R"(","characters":[],"twin_characters":[],"twin_exists":true}]})"));
    // This site password is what a connect falls back to when nothing is typed or remembered.
    const CommandAnswer signed_in = account_login_command(state_, "aline", "site-secret", "");
    EXPECT_TRUE(signed_in.ok()) << signed_in.error();
    EXPECT_TRUE(store_install_dir(config, game_.folder().string()).ok());
  }
  // Ends any twin client still running, so no client process outlives the test.
  ~TwinsCommands() override { test::end_twin_client(twins(), shell_); }

  TwinsManager& twins() { return *state_.twins; }
  // Shortens the shared quick timings. The connect time-out is set to the test wait and readiness
  // is polled every 5 ms.
  static TwinsTimings quick() {
    TwinsTimings timings = test::quick_twin_timings();
    timings.connect_timeout = test::TWIN_WAIT;
    timings.ready_poll = 5ms;
    return timings;
  }
  // A new manager drops everything the old one held. Cases use it to start fresh with other
  // timings.
  void set_timings(TwinsTimings timings) { state_.twins = std::make_shared<TwinsManager>(timings); }

  std::string connect(std::uint64_t account, std::uint8_t slot, std::optional<std::uint64_t> character,
                      std::optional<std::string_view> password) {
    return text(twins_connect_command(shell_, state_, {account, slot, character, password}));
  }
  static std::string text(const CommandAnswer& answer) {
    // Success becomes compact JSON and failure gets an "error: " prefix, so each test compares a
    // single string.
    return answer ? write_json_compact(*answer) : "error: " + answer.error();
  }
  // The commands the clients read, without their end: each double logs a
  // line once it has read it, so the client is ended first.
  std::vector<std::string> commands_read() {
    test::end_twin_client(twins(), shell_);
    std::vector<std::string> commands = game_.commands();
    // std::erase removes every shutdown line, including those of clients ended earlier in the same
    // test. Counts further down rely on this.
    std::erase(commands, R"({"op":"shutdown","v":1})");
    return commands;
  }
  std::vector<std::string> window_actions() { return shell_.main_window()->actions(); }
  // Sets a slot's phase directly under the manager's mutex, putting a session in that phase
  // without driving a client.
  void set_phase(std::uint8_t slot, const std::string& phase) {
    std::lock_guard lock(twins().guarded().mutex);
    twins().guarded().shared.state.sessions[slot].phase = phase;
  }
  std::size_t profile_requests() {
    std::size_t count = 0;
    for (const std::string& path : service_.paths()) count += path == "launcher/profile";
    return count;
  }

  test::ScopedUserFolders folders_;
  test::PreparedGame game_{folders_.root() / "jeu"};
  test::FakeAccountService service_;
  test::FakeShell shell_;
  TwinsTimings timings_ = quick();
  ManagedState state_;
};

// What these waits watch sends no event.
bool poll_until(const std::function<bool()>& condition) { return test::eventually(condition, test::TWIN_WAIT); }

bool failed(const std::string& answer) { return answer.starts_with("error: "); }

// Builds the exact init line a client reads, with keys in alphabetical order and prewarm false.
// The character is passed as raw JSON text, so "null" can be given.
std::string init_line(const std::string& login, const std::string& password, const std::string& character,
                      const std::string& profile_dir) {
  return R"({"characterId":)" + character + R"(,"login":")" + login + R"(","op":"init","password":")" + password +
         R"(","prewarm":false,"profileDir":")" + profile_dir + R"(","v":1})";
}

// The slot range is checked before the profile is asked for. The account, the main login length
// and the character ownership are checked after one profile request. Closing, checked last here,
// is also refused before any request.
TEST_F(TwinsCommands, RefusalsComeInTheirOrderAndTheFirstTwoAskNothingOfTheService) {
  struct Case {
    const char* what;
    std::uint64_t account;
    std::uint8_t slot;
    std::optional<std::uint64_t> character;
    std::string error;
    bool asks_service;
  };
  const std::vector<Case> cases{
      {"slot 2", 42, 2, std::nullopt, "Deux sessions seulement : principal et jumeau.", false},
      {"unknown account", 99, 0, std::nullopt, "", true},
      {"main login of 44 bytes for the twin", 44, 1, std::nullopt,
       "Le nom du principal dépasse 43 caractères : le suffixe .jumeau ne tient pas dans la limite de ce client.",
       true},
      {"twin character sent for the principal", 42, 0, 8, "Ce personnage n’appartient pas à cette session du compte.",
       true},
      {"principal character sent for the twin", 42, 1, 7, "Ce personnage n’appartient pas à cette session du compte.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = profile_requests();
    const std::string answer = connect(c.account, c.slot, c.character, "x");
    EXPECT_TRUE(answer.starts_with("error: ")) << answer;
    // An empty expected text checks only that the answer is an error, as for the unknown account.
    if (!c.error.empty()) {
      EXPECT_EQ(answer, "error: " + c.error);
    }
    // Each case asks for the profile once, or not at all when it is refused before the lookup.
    EXPECT_EQ(profile_requests() - before, c.asks_service ? 1u : 0u);
  }
  // No refusal started the game.
  EXPECT_TRUE(game_.starts().empty());

  // A login of exactly 43 bytes still fits its twin.
  EXPECT_FALSE(connect(43, 1, std::nullopt, "x").starts_with("error: Le nom du principal"));

  // Once the manager is marked closing, a connect is refused before any profile request.
  twins().mark_closing();
  const std::size_t before = profile_requests();
  EXPECT_EQ(connect(42, 0, std::nullopt, "x"), "error: Le launcher est en cours de fermeture.");
  EXPECT_EQ(profile_requests(), before);
}

TEST_F(TwinsCommands, AStartTakesThePasswordTypedThenTheRememberedOneThenTheSitePassword) {
  // The profile folder sits under the config folder and is named after the game account. Every
  // init line carries it.
  const std::string profile = (folders_.config() / "fr.valmorin.launcher" / "twins-client" / "42").string();
  // Nothing typed, nothing remembered: the site password of the sign-in.
  const std::string started = connect(42, 0, 7, std::nullopt);
  EXPECT_NE(started.find(R"("running":true,"ready":true,"account_id":42)"), std::string::npos) << started;
  // Starting a new client minimises the main window exactly once.
  EXPECT_EQ(window_actions(), std::vector<std::string>{"minimize"});
  EXPECT_EQ(commands_read(), std::vector<std::string>{init_line("Aline_77", "site-secret", "7", profile)});

  // Typed wins; an empty text counts as nothing typed.
  EXPECT_FALSE(failed(connect(42, 0, std::nullopt, "tapé")));
  // Its "init" read and logged (it is ready before it reads), since its end
  // below is a kill: the first client's "init" and "shutdown", then this one.
  ASSERT_TRUE(poll_until([&] { return game_.commands().size() == 3; }));
  // The client stops by itself: its login is remembered, ahead of the site password.
  {
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(twins().guarded().mutex);
      generation = twins().guarded().shared.generation;
    }
    // The generation is read under the mutex and passed along, so the close applies to the client
    // held now.
    mark_client_closed(twins(), shell_, generation);
  }
  // An empty typed text counts as none, so the remembered typed password is used.
  EXPECT_FALSE(failed(connect(42, 0, std::nullopt, "")));
  const auto commands = commands_read();
  // Three init lines are left once the shutdowns are removed: the first client, the typed start
  // and the start from memory.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1], init_line("Aline_77", "tapé", "null", profile));
  EXPECT_EQ(commands[2], init_line("Aline_77", "tapé", "null", profile)) << "remembered, not the site password";

  // Nothing remembered after a close, and no site password kept.
  state_.account->forget_password();
  // With nothing remembered and no site password, a start demands a typed password. 1025
  // characters are refused and 1024 accepted, so 1024 is the longest allowed.
  EXPECT_EQ(connect(42, 0, std::nullopt, std::nullopt),
            "error: Saisissez une fois le mot de passe de ce compte de jeu.");
  EXPECT_EQ(connect(42, 0, std::nullopt, std::string(1025, 'p')), "error: Mot de passe invalide.");
  EXPECT_FALSE(failed(connect(42, 0, std::nullopt, std::string(1024, 'p'))));
}

TEST_F(TwinsCommands, ARunningClientForTheAccountGetsTheNewPasswordThenItsSessionOpenedOrReconnected) {
  struct Case {
    std::string phase;
    std::optional<std::string_view> password;
    std::vector<std::string> sent;  // after "init"
  };
  // A newly typed password is sent as credentials before the session command. The "login" phase
  // gets reconnect, while the others get open. With nothing typed, only the open is sent.
  const std::vector<Case> cases{
      {"login", "nouveau",
       {R"({"op":"credentials","password":"nouveau","v":1})",
        R"({"characterId":null,"id":1,"op":"reconnect","slot":0,"v":1})"}},
      {"game-ready", "nouveau",
       {R"({"op":"credentials","password":"nouveau","v":1})",
        R"({"characterId":null,"id":1,"op":"open","slot":0,"v":1})"}},
      {"disconnected", std::nullopt, {R"({"characterId":null,"id":1,"op":"open","slot":0,"v":1})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    test::TempDir home;
    // Each case gets a fresh game folder and manager, so starts and commands count from zero.
    game_ = test::PreparedGame(home.path() / "jeu");
    ASSERT_TRUE(store_install_dir(*state_.config, game_.folder().string()).ok());
    set_timings(quick());
    ASSERT_FALSE(failed(connect(42, 0, std::nullopt, "ancien")));
    // The phase picks which session command the second connect sends to the running client.
    set_phase(0, c.phase);
    const std::size_t minimised = window_actions().size();
    const std::string answer = connect(42, 0, std::nullopt, c.password);
    EXPECT_FALSE(failed(answer)) << answer;
    auto commands = commands_read();
    ASSERT_FALSE(commands.empty());
    // Drops the init line, leaving only what the second connect sent.
    commands.erase(commands.begin());
    EXPECT_EQ(commands, c.sent);
    EXPECT_EQ(game_.starts().size(), 1u) << "the running client is driven, not restarted";
    EXPECT_EQ(window_actions().size(), minimised) << "driving a running client never minimises";
  }
}

TEST_F(TwinsCommands, AClientRunningForAnotherAccountIsLeftAloneAndGetsNothing) {
  ASSERT_FALSE(failed(connect(43, 0, std::nullopt, "x")));
  // While account 43's client runs, a connect for 42 is refused and that client receives nothing.
  EXPECT_EQ(connect(42, 0, std::nullopt, "y"), "error: Fermez les sessions actuelles avant de changer de compte de jeu.");
  EXPECT_EQ(commands_read().size(), 1u) << "only the first client's init";
  EXPECT_EQ(game_.starts().size(), 1u);
}

TEST_F(TwinsCommands, APrewarmedReadyClientIsWokenForThePrincipalAndRestartedForTheTwin) {
  // The prewarm answers null at once. Readiness is awaited separately through the manager's state.
  EXPECT_EQ(text(twins_prewarm_command(shell_, state_, 42)), "null");
  ASSERT_TRUE(test::wait_for_state(twins(), shell_, [](const TwinsShared& s) { return s.state.ready; }));
  // Held already: a second prewarm starts nothing.
  EXPECT_EQ(text(twins_prewarm_command(shell_, state_, 42)), "null");

  // Waking sends character 7 and the site password. The prewarm's own init carried an empty
  // password.
  const std::string woken = connect(42, 0, 7, std::nullopt);
  EXPECT_NE(woken.find(R"("running":true,"ready":true)"), std::string::npos) << "the real state: " << woken;
  EXPECT_EQ(window_actions(), std::vector<std::string>{"minimize"});
  // The wake uses up the idle prewarmed client.
  EXPECT_FALSE(has_idle_prewarmed_client(twins()));
  auto commands = commands_read();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_NE(commands[0].find(R"("password":"","prewarm":true)"), std::string::npos) << commands[0];
  EXPECT_EQ(commands[1], R"({"characterId":7,"op":"wake","password":"site-secret","v":1})");
  EXPECT_EQ(game_.starts().size(), 1u);

  // The twin's slot never wakes: a fresh client, then its session is opened.
  EXPECT_EQ(text(twins_prewarm_command(shell_, state_, 42)), "null");
  ASSERT_TRUE(test::wait_for_state(twins(), shell_, [](const TwinsShared& s) { return s.state.ready; }));
  EXPECT_FALSE(failed(connect(42, 1, 8, std::nullopt)));
  commands = commands_read();
  // Five lines: the prewarm init and the wake, the second prewarm's init, then the twin's fresh
  // init with no character and its open of slot 1. Three starts: two prewarms and the client
  // started for the twin.
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_NE(commands[3].find(R"("characterId":null,"login":"Aline_77","op":"init","password":"site-secret")"),
            std::string::npos)
      << commands[3];
  EXPECT_EQ(commands[4], R"({"characterId":8,"id":1,"op":"open","slot":1,"v":1})");
  EXPECT_EQ(game_.starts().size(), 3u);
}

// Each case ends the ready wait in its own way. Each then expects no running client, exactly one
// more start and all manager threads finished.
TEST_F(TwinsCommands, TheReadyWaitEndsOnTimeOutOnCloseOrWhenTheClientStops) {
  struct Case {
    const char* what;
    std::vector<std::string> client;
    bool close_meanwhile;
    std::string_view error;
  };
  const std::vector<Case> cases{
      {"never ready", {"--never-ready"}, false, CLIENT_START_TIMEOUT_TEXT},
      {"closing", {"--never-ready"}, true, LAUNCHER_CLOSES_TEXT},
      // It reads "init" first, so the start itself succeeds.
      {"stopped", {"--never-ready", "--exit-after-first"}, false, CLIENT_STOPPED_AT_START_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwinsTimings timings = quick();
    // Only the time-out case waits for it; the others must end first.
    timings.connect_timeout = c.error == CLIENT_START_TIMEOUT_TEXT ? 300ms : test::TWIN_WAIT;
    set_timings(timings);
    game_.set_arguments(c.client);
    const std::size_t starts = game_.starts().size();
    // Runs on another thread, so the test can mark closing while the connect is still waiting.
    auto answer = std::async(std::launch::async, [&] { return connect(42, 0, std::nullopt, "x"); });
    if (c.close_meanwhile) {
      // Once installed: a close request before that refuses the install itself.
      ASSERT_TRUE(poll_until([&] { return is_client_running(twins()); }));
      twins().mark_closing();
    }
    EXPECT_EQ(answer.get(), "error: " + std::string(c.error));
    EXPECT_FALSE(is_client_running(twins()));
    EXPECT_EQ(game_.starts().size(), starts + 1);
    // No manager thread may stay behind after a failed start.
    EXPECT_TRUE(twins().threads().wait_until_none(test::TWIN_WAIT));
  }
}

TEST_F(TwinsCommands, AnUpdateWaitsForATwinStartUnderWayAndIsThenRefused) {
  // The client is told to delay its readiness, so the connect is still under way when the update
  // begins.
  game_.set_arguments({"--ready-after", "1000"});
  auto connected = std::async(std::launch::async, [&] { return connect(42, 0, std::nullopt, "x"); });
  ASSERT_TRUE(poll_until([&] { return !game_.starts().empty(); }));
  auto update = std::async(std::launch::async, [&] { return run_update_command(shell_, state_); });
  // The update waits on the manager's operations guard while the start is under way. After the
  // start it finds a running client and is refused with the close-sessions text.
  EXPECT_TRUE(poll_until([&] { return twins().operations()->waiting() == 1; }))
      << "the update did not wait for the start under way";
  EXPECT_FALSE(failed(connected.get()));
  const auto refused = update.get();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), CLOSE_TWIN_SESSIONS_TEXT);

  // A failed update lets the next twin start go ahead.
  test::end_twin_client(twins(), shell_);
  // With the client ended, the update runs and fails against the closed loopback update port. It
  // must not leave the update flag set, or the next connect would be refused.
  EXPECT_FALSE(run_update_command(shell_, state_).ok());
  EXPECT_FALSE(twins().is_game_update_running());
  EXPECT_FALSE(failed(connect(42, 0, std::nullopt, "x")));
}

TEST_F(TwinsCommands, SessionActionsAreCheckedThenSentAndCloseEndsTheClient) {
  // Before any client runs, an action is refused as not ready.
  EXPECT_EQ(text(twins_action_command(shell_, twins(), "select", 0)),
            "error: Le client n’est pas encore prêt. Patientez ou reconnectez-le.");
  ASSERT_FALSE(failed(connect(42, 0, std::nullopt, "x")));
  // Action names are case-sensitive and open is not an action. close-twin is accepted only for
  // slot 1, and the slot range is checked too.
  const std::vector<std::pair<std::pair<const char*, std::uint8_t>, std::string>> refused{
      {{"Select", 0}, "Action de session invalide."},
      {{"open", 0}, "Action de session invalide."},
      {{"close-twin", 0}, "Seul l’onglet jumeau peut être fermé indépendamment."},
      {{"select", 2}, "Deux sessions seulement : principal et jumeau."},
  };
  for (const auto& [call, error] : refused) {
    EXPECT_EQ(text(twins_action_command(shell_, twins(), call.first, call.second)), "error: " + error) << call.first;
  }
  EXPECT_FALSE(failed(text(twins_action_command(shell_, twins(), "close-twin", 1))));
  const std::string closed = text(twins_close_command(shell_, twins()));
  EXPECT_NE(closed.find(R"("running":false,"ready":false,"account_id":null)"), std::string::npos) << closed;
  // The close sends shutdown last. Index 1, right after init, is the close-twin, so none of the
  // refused actions sent anything.
  EXPECT_EQ(game_.commands().back(), R"({"op":"shutdown","v":1})");
  EXPECT_EQ(game_.commands()[1], R"({"characterId":null,"id":1,"op":"close-twin","slot":1,"v":1})");
}

TEST_F(TwinsCommands, ClosingEndsWhatAClientStartedEvenOnceItKilledItsGuard) {
  // The escape needs user and PID namespaces, so the test is skipped where the system grants
  // neither.
  if (!test::system_grants(CLONE_NEWUSER | CLONE_NEWPID)) {
    GTEST_SKIP() << "the system grants no user namespace here, where a client could escape its guard";
  }
  test::EscapingHelpers helpers(folders_.root() / "helpers");
  // The client is told to escape its guard and start helper processes that report through this
  // file.
  game_.set_arguments({"--escape-guard", helpers.file().string()});
  const std::string connected = connect(42, 0, std::nullopt, "x");
  ASSERT_TRUE(helpers.wait_for_reports(test::TWIN_WAIT));
  ASSERT_FALSE(failed(connected)) << connected;
  EXPECT_NE(helpers.traced(), 0) << "a process inside traced the guard";
  EXPECT_FALSE(failed(text(twins_close_command(shell_, twins()))));
  // Closing must end every helper, even those that escaped the guard.
  EXPECT_EQ(helpers.alive_after(test::TWIN_WAIT), 0u);
}

}  // namespace
}  // namespace valmorin
