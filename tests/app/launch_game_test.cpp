/*
 * Runs launch() against a temporary install folder that holds a shell script at the game's path.
 * The context's three callbacks read the fixture's sign-in and running-client flags and count
 * minimise calls. Refusals are checked by looping over cases that set those flags before each
 * call. A success is seen through the record file the script writes, polled with eventually
 * because the child runs apart from the test. SetUp must store the folder in config_ before any
 * launch. The script is installed per test, so a case can remove it.
 */
#include "app/launch_game.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/install_folder.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "support/eventually.h"
#include "support/child_processes.h"
#include "support/scoped_environment.h"
#include "support/scoped_user_folders.h"
#include "launcher_config_fixture.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits for something a child process does; never longer than `limit`.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = 10s) {
  // Returns false instead of failing, so each caller adds its own message. The ten-second default
  // leaves room for a slow child process.
  return test::eventually(done, limit);
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install_);
    // ASSERT stops the test here, so no launch runs with an install folder that was never stored.
    ASSERT_TRUE(store_install_dir(config_, install_.string()).ok());
  }

  // A stand-in game that records its working folder, its argument count and
  // a variable of the environment it was given.
  void install_stand_in_game() const {
    // Quotes the record path so the shell takes it as one word even if the temporary root holds
    // spaces.
    const std::string record = std::string("'").append(record_.string()).append("'");
    // Writes a .tmp file and then renames it, so a poll that sees the record never reads it half
    // written. pwd -P gives the resolved folder, which the success test compares with
    // fs::canonical. $# gives the argument count the game was started with.
    const std::string script = "#!/bin/sh\n"
                               "printf '%s\\n%s\\n%s\\n' \"$(pwd -P)\" \"$#\" \"$VALMORIN_TEST_MARK\" > " + record + ".tmp\n"
                               "mv " + record + ".tmp " + record + "\n";
    // This name must match the entry that launch tests for presence and then starts.
    const fs::path game = install_ / "Dofus Retro.exe";
    ASSERT_TRUE(platform::write_whole_file(game, script).ok());
    // owner_all sets read, write and execute for the owner and clears every other bit, which makes
    // the script runnable.
    fs::permissions(game, fs::perms::owner_all);
  }

  // Builds fresh callbacks that capture this, so flags changed between launches in a loop are
  // seen. The minimise callback counts every call, even one that fails with minimize_failure_.
  LaunchContext context() {
    return LaunchContext{
        [this] { return signed_in_; },
        [this] { return client_running_; },
        [this]() -> Result<void> {
          ++minimizes_;
          if (minimize_failure_) return fail(*minimize_failure_);
          return {};
        },
    };
  }

  // Declared first because members are initialised in declaration order: config_, install_ and
  // record_ are all built from these folders.
  test::ScopedUserFolders folders_;
  LauncherConfig config_ = test::config_in(folders_);
  fs::path install_ = folders_.root() / "Mes jeux" / "Valmorin";
  fs::path record_ = folders_.root() / "started";
  bool signed_in_ = false;
  bool client_running_ = false;
  std::optional<std::string> minimize_failure_;
  int minimizes_ = 0;
};

// The cases show the order of the checks. The signed-in refusal wins whenever signed_in is set. A
// running client comes next. The missing game is reported only when neither is set.
TEST_F(LaunchTest, RefusalsComeInOrderAndStartNothing) {
  install_stand_in_game();
  struct Case {
    bool signed_in;
    bool client_running;
    bool game;
    std::string answer;
  };
  const Case cases[] = {
      {true, true, true, "Utilisez le compte connecté dans le launcher pour lancer sa session de jeu."},
      {true, false, true, "Utilisez le compte connecté dans le launcher pour lancer sa session de jeu."},
      {false, true, true, "Un client Rizodud est déjà ouvert. Utilisez ses onglets ou Mon compte."},
      {true, true, false, "Utilisez le compte connecté dans le launcher pour lancer sa session de jeu."},
      {false, false, false, "Le jeu n'est pas installé : lance d'abord la mise à jour."},
  };
  for (const Case& c : cases) {
    signed_in_ = c.signed_in;
    client_running_ = c.client_running;
    // Once removed, the game stays gone for every later case. fs::remove returns false, without
    // throwing, when the entry is already absent.
    if (!c.game) fs::remove(install_ / "Dofus Retro.exe");
    auto launched = launch(config_, context());
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error(), c.answer);
  }
  // No minimise and no record file prove that no refused call reached the start or the minimise
  // step.
  EXPECT_EQ(minimizes_, 0);
  EXPECT_FALSE(fs::exists(record_));
}

// A directory at the game path passes the presence check, so launch reaches the start and fails
// there with the OS text for EACCES. Minimise is never reached.
TEST_F(LaunchTest, AFolderNamedLikeTheGamePassesThePresenceTestButCannotStart) {
  fs::create_directory(install_ / "Dofus Retro.exe");
  auto launched = launch(config_, context());
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error(), "Impossible de lancer le jeu : " + platform::os_error_text(EACCES));
  EXPECT_EQ(minimizes_, 0);
}

TEST_F(LaunchTest, StartsTheGameInTheInstallFolderThenMinimises) {
  install_stand_in_game();
  // The variable is set only for this scope. The record ends with it, which shows the child
  // inherits the launcher's environment.
  test::ScopedEnvironment mark("VALMORIN_TEST_MARK", "hérité");
  auto launched = launch(config_, context());
  ASSERT_TRUE(launched.ok()) << launched.error();
  // The minimise count is taken at once, since launch returns only after minimising, while the
  // child may not have run yet.
  EXPECT_EQ(minimizes_, 1);
  ASSERT_TRUE(eventually([&] { return fs::exists(record_); })) << "the stand-in game never ran";
  // Three lines: the canonical install folder (pwd -P resolves links), the argument count 0, then
  // the inherited mark.
  EXPECT_EQ(*platform::read_whole_file(record_), fs::canonical(install_).string() + "\n0\nhérité\n");
  // An ended child left as a zombie would mean the launcher never waits on the games it started.
  EXPECT_TRUE(eventually([] { return test::zombie_children().empty(); })) << "the ended game was not reaped";
}

TEST_F(LaunchTest, AFailedMinimiseIsAnsweredAfterTheGameStarted) {
  install_stand_in_game();
  // Minimising follows the start. The launch answers with the minimise failure after its own
  // prefix, yet the record file still appears.
  minimize_failure_ = "pas de gestionnaire de fenêtres";
  auto launched = launch(config_, context());
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error(), "Impossible de réduire le launcher : pas de gestionnaire de fenêtres");
  EXPECT_TRUE(eventually([&] { return fs::exists(record_); })) << "the game must be started all the same";
}

}  // namespace
}  // namespace valmorin
