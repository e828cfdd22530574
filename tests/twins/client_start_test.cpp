// The client start: what the started client receives and how it is held, and
// every refusal leaving the previous state and no process behind.
#include "twins/client_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "support/child_processes.h"
#include "support/fake_shell.h"
#include "support/prepared_game.h"
#include "support/temp_dir.h"
#include "support/twin_client.h"
#include "twins/main_login.h"

namespace valmorin {
namespace {

using test::FakeShell;

// Each test gets a prepared game under a temporary home, a roaming folder beside it, and a manager
// with quick timings. The destructor ends any client still running.
class ClientStartTest : public ::testing::Test {
 protected:
  ~ClientStartTest() override { test::end_twin_client(manager_, shell_); }

  // Builds a start for account 42. A prewarmed start carries no character id and a normal one
  // carries character 7. An empty refused_step lets every start step go through.
  ClientStart start(std::string login = "Aline_77", std::string_view password = "mot de passe",
                    bool prewarm = false) {
    return {.game_folder = game_.folder(),
            .roaming_folder = roaming_,
            .account_id = 42,
            .login = std::move(login),
            .password = SecretBuffer(password),
            .character_id = prewarm ? std::nullopt : std::optional<std::uint64_t>(7),
            .prewarm = prewarm,
            .refused_step = std::nullopt};
  }
  bool wait_for(const std::function<bool(const TwinsShared&)>& condition) {
    return test::wait_for_state(manager_, shell_, condition);
  }
  // Gives the remembered login as login/password/account id, or nullopt when none is kept, read
  // under the manager's mutex.
  std::optional<std::string> remembered() {
    std::lock_guard lock(manager_.guarded().mutex);
    const auto& r = manager_.guarded().shared.remembered;
    if (!r) return std::nullopt;
    return r->login + "/" + std::string(r->password.view()) + "/" + std::to_string(r->login_account_id);
  }

  test::TempDir home_;
  test::PreparedGame game_{home_.path() / "jeu"};
  std::filesystem::path roaming_ = home_.path() / "roaming";
  FakeShell shell_;
  TwinsManager manager_{test::quick_twin_timings()};
};

TEST_F(ClientStartTest, TheClientRunsInTheGameFolderWithItsChannelAndReadsInitFirst) {
  ASSERT_TRUE(start_client(manager_, shell_, start()).ok());
  const TwinsState installed = snapshot_state(manager_);
  EXPECT_TRUE(installed.running);
  EXPECT_EQ(installed.account_id, 42u);
  // A normal start keeps the login and password together with the account id.
  EXPECT_EQ(remembered(), "Aline_77/mot de passe/42");
  ASSERT_TRUE(wait_for([](const TwinsShared& s) { return s.state.ready; }));

  const auto starts = game_.starts();
  ASSERT_EQ(starts.size(), 1u);
  // Each recorded start is compared up to its last '|', which leaves the game folder and stdio-v1.
  EXPECT_EQ(starts[0].substr(0, starts[0].rfind('|')), game_.folder().string() + "|stdio-v1");
  // The double logs what it read once it reads more, so end it first.
  test::end_twin_client(manager_, shell_);
  const auto commands = game_.commands();
  ASSERT_EQ(commands.size(), 2u);
  // The profile folder is roaming/fr.valmorin.launcher/twins-client/<account id>, and the start
  // creates it.
  const std::string profile = (roaming_ / "fr.valmorin.launcher" / "twins-client" / "42").string();
  // init comes first, with character 7, the password in clear, prewarm false and the profile
  // folder. nlohmann::json(profile).dump() escapes the path the same way the command line does.
  EXPECT_EQ(commands[0], R"({"characterId":7,"login":"Aline_77","op":"init","password":"mot de passe",)"
                         R"("prewarm":false,"profileDir":)" +
                             nlohmann::json(profile).dump() + R"(,"v":1})");
  EXPECT_TRUE(std::filesystem::is_directory(profile));
  // The second command is the shutdown sent when the client was ended.
  EXPECT_EQ(commands[1], R"({"op":"shutdown","v":1})");
}

TEST_F(ClientStartTest, APrewarmedClientRemembersNothingAndBlocksASecondStartWhoseProcessEnds) {
  // Prewarms with an empty password.
  ASSERT_TRUE(start_client(manager_, shell_, start("Aline_77", "", true)).ok());
  EXPECT_EQ(remembered(), std::nullopt);
  EXPECT_FALSE(snapshot_state(manager_).running) << "the page sees a prewarmed client as nothing";
  EXPECT_TRUE(has_idle_prewarmed_client(manager_));

  // A second, normal start while the prewarmed client is idle.
  auto second = start_client(manager_, shell_, start());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), CLIENT_ALREADY_OPEN_TEXT);
  // The refused client is ended before the answer; only the prewarmed one runs.
  EXPECT_EQ(test::processes_mentioning(home_.path().string()).size(), 1u);
  EXPECT_TRUE(has_idle_prewarmed_client(manager_)) << "the running client is untouched";
  EXPECT_EQ(remembered(), std::nullopt);
}

TEST_F(ClientStartTest, EveryRefusalBeforeTheProcessStartsNothingAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(ClientStart&, TwinsManager&, test::PreparedGame&)> arrange;
    std::string error;
  };
  // Each case spoils one precondition. The start must then fail with that case's text before any
  // process is launched.
  const std::vector<Case> cases{
      {"closing", [](ClientStart&, TwinsManager& m, test::PreparedGame&) { m.mark_closing(); },
       std::string(LAUNCHER_CLOSING_TEXT)},
      {"update", [](ClientStart&, TwinsManager& m, test::PreparedGame&) { m.set_game_update_running(true); },
       std::string(GAME_UPDATE_RUNNING_TEXT)},
      {"bridge",
       [](ClientStart&, TwinsManager&, test::PreparedGame& g) {
         // Changing the bridge's main script makes the installation check fail.
         g.bridge().write_file("valmorin-twins-main.js", "changé", false);
       },
       "Le pont Rizodud ne correspond pas à son installation. Réinstallez le client adapté."},
      {"twin login", [](ClientStart& s, TwinsManager&, test::PreparedGame&) { s.login = "aline.JUMEAU"; },
       "Nom de compte principal invalide ; n’utilisez pas le suffixe .jumeau ici."},
      {"profile", [](ClientStart& s, TwinsManager&, test::PreparedGame&) { s.roaming_folder.reset(); },
       "Dossier du profil client indisponible."},
  };
  // Each case gets its own home, game and manager, so nothing carries over to the next case; only
  // the shell is shared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir home;
    test::PreparedGame game(home.path() / "jeu");
    TwinsManager manager(test::quick_twin_timings());
    ClientStart s = start();
    s.game_folder = game.folder();
    c.arrange(s, manager, game);
    auto started = start_client(manager, shell_, std::move(s));
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), c.error);
    // No start was recorded by the game double, no client runs, and the generation is still 0, so
    // the refusal changed no shared state.
    EXPECT_TRUE(game.starts().empty());
    EXPECT_FALSE(is_client_running(manager));
    EXPECT_EQ(manager.guarded().shared.generation, 0u);
  }
}

TEST_F(ClientStartTest, AClientThatCannotBeBoundToItsEndAnswersTheStepsTextAndLeavesNoProcess) {
  struct Case {
    platform::ChildStartStep refused;
    std::string_view error;
  };
  // Each step of binding the client to the launcher is refused in turn, and the error names that
  // step.
  const std::vector<Case> cases{
      {platform::ChildStartStep::guard, "Impossible de créer le groupe de processus du client."},
      {platform::ChildStartStep::binding, "Impossible de garantir la fermeture des deux sessions."},
      {platform::ChildStartStep::program, "Impossible de démarrer le client Rizodud."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ClientStart s = start();
    // refused_step makes start_client fail at that step.
    s.refused_step = c.refused;
    auto started = start_client(manager_, shell_, std::move(s));
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), c.error);
    EXPECT_TRUE(game_.starts().empty()) << "the client's program never ran";
    EXPECT_TRUE(test::processes_mentioning(home_.path().string()).empty());
    // waitid with WNOHANG returns 0 whenever any child exists, even one still running, so a
    // nonzero result means there is none. WNOWAIT leaves an ended child unreaped.
    siginfo_t child{};
    EXPECT_NE(::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT), 0) << "no process of ours, ended or not";
    EXPECT_FALSE(is_client_running(manager_));
    EXPECT_EQ(manager_.guarded().shared.generation, 0u);
  }
  // Nothing is left in the way of a start that can be bound.
  ASSERT_TRUE(start_client(manager_, shell_, start()).ok());
}

}  // namespace
}  // namespace valmorin
