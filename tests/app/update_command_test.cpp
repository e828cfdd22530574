// The `update` command against the fake shell and a served release: what the
// page receives, the twin refusal and the restart after a self-update.
#include "app/update_command.h"
#include "update/update_addresses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/install_folder.h"
#include "platform/files.h"
#include "support/fake_shell.h"
#include "support/fake_update_service.h"
#include "support/scoped_environment.h"
#include "support/scoped_user_folders.h"
#include "launcher_config_fixture.h"
#include "support/served_release.h"
#include "support/prepared_game.h"
#include "support/temp_dir.h"
#include "support/twin_client.h"
#include "twins/client_start.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the update against a fake update service whose base URL is written into the config. SetUp
// stores the install folder before each test.
class UpdateCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stores the install folder under the test root so the update writes into install(). A failure
    // here stops the test before any command runs.
    ASSERT_TRUE(store_install_dir(config(), install().string()).ok());
  }

  fs::path install() const { return folders_.root() / "game"; }
  const LauncherConfig& config() const { return *state_.config; }
  // The state holds a pointer to a const config, so changing the config means swapping in a new
  // object.
  void set_config(const LauncherConfig& config) { state_.config = std::make_shared<const LauncherConfig>(config); }

  // The payloads of the "progress" events; any other event fails the test.
  std::vector<json> progress_events() const {
    // EXPECT_EQ rather than ASSERT keeps collecting payloads after a wrong event, so every
    // misnamed event is reported.
    std::vector<json> payloads;
    for (const test::EmittedEvent& event : shell_.events()) {
      EXPECT_EQ(event.name, "progress");
      payloads.push_back(json::parse(event.payload_json));
    }
    return payloads;
  }

  test::ScopedUserFolders folders_;
  test::FakeUpdateService service_;
  test::FakeShell shell_;
  // Where the twin client's own events go, apart from the update's.
  test::FakeShell twin_shell_;
  // The state is built in an immediately called lambda so its config can use service_'s base URL,
  // with a trailing slash appended. This works only because service_ is declared, and so built,
  // before state_.
  ManagedState state_ = [this] {
    ManagedState state;
    state.config = std::make_shared<const LauncherConfig>(
        test::config_in(folders_, update_base_url(service_.base_url() + "/")));
    return state;
  }();
};

TEST_F(UpdateCommandTest, ProgressReachesThePageInOrderAndTheAnswerIsTheVersion) {
  const std::vector<test::ReleaseFile> files{{"Dofus Retro.exe", "the game"}, {"data/maps/1.dat", "a map"}};
  test::serve_release(service_, "1.29.4", files);

  CommandAnswer answer = update_command(shell_, state_);

  ASSERT_TRUE(answer.ok()) << answer.error();
  // The answer is the served version string alone.
  EXPECT_EQ(*answer, nlohmann::ordered_json("1.29.4"));
  for (const test::ReleaseFile& file : files) {
    EXPECT_EQ(platform::read_whole_file(install() / file.path).value(), file.content) << file.path;
  }
  const std::vector<json> events = progress_events();
  ASSERT_GE(events.size(), 4u);
  // Throttled per-file records may or may not appear between the opening
  // "download" record and "done"; the phases never go back.
  const std::vector<std::string> order{"manifest", "scan", "download", "done"};
  // at only moves forward through the expected phases, and each event may stay at the current
  // phase or move ahead. For example, manifest, scan, download, download, done ends with at = 3. A
  // scan arriving after download pushes at to 4, which fails the assertion.
  std::size_t at = 0;
  for (const json& event : events) {
    while (at < order.size() && order[at] != event["phase"]) ++at;
    ASSERT_LT(at, order.size()) << event.dump();
  }
  EXPECT_EQ(events.front()["phase"], "manifest");
  // The second event must already be the scan, carrying the count of the two served files.
  EXPECT_EQ(events[1]["phase"], "scan");
  EXPECT_EQ(events[1]["total_files"], 2);
  const json& done = events.back();
  EXPECT_EQ(done["phase"], "done");
  EXPECT_EQ(done["done_files"], 2);
  EXPECT_EQ(done["total_files"], 2);
  // 8 bytes of the first content plus 5 of the second give 13 bytes.
  EXPECT_EQ(done["done_bytes"], std::string("the game").size() + std::string("a map").size());
  // A plain game update neither exits nor releases the shell. Those happen only in the self-update
  // case below.
  EXPECT_EQ(shell_.exit_calls(), 0);
  EXPECT_EQ(shell_.releases(), 0);
}

// The refusal must come before anything else: no event is sent, no request reaches the service, no
// file is written, and the client keeps running.
TEST_F(UpdateCommandTest, ARunningTwinClientRefusesBeforeAnythingIsAsked) {
  test::serve_release(service_, "1.0", {{"Dofus Retro.exe", "the game"}});
  ASSERT_TRUE(test::start_twin_client(*state_.twins, twin_shell_, {}).ok());

  CommandAnswer answer = update_command(shell_, state_);

  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Fermez les sessions de jeu avant de mettre le client à jour.");
  EXPECT_TRUE(shell_.events().empty());
  EXPECT_TRUE(service_.paths().empty());
  EXPECT_FALSE(fs::exists(install() / "Dofus Retro.exe"));
  EXPECT_TRUE(is_client_running(*state_.twins));
  // The fixture has no destructor that ends clients, so this test ends its own.
  test::end_twin_client(*state_.twins, twin_shell_);
}

TEST_F(UpdateCommandTest, AnIdlePrewarmedClientIsShutDownFirst) {
  test::serve_release(service_, "1.0", {{"Dofus Retro.exe", "the game"}});
  // Started with the extra true argument, unlike the refused client in the test above.
  ASSERT_TRUE(test::start_twin_client(*state_.twins, twin_shell_, {}, true).ok());

  CommandAnswer answer = update_command(shell_, state_);

  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_FALSE(is_client_running(*state_.twins));
  ASSERT_FALSE(shell_.events().empty());
  // The first event on the update's shell is "twins-state", so the client's end is reported before
  // any progress.
  EXPECT_EQ(shell_.events().front().name, "twins-state");
  EXPECT_TRUE(fs::exists(install() / "Dofus Retro.exe"));
  // Waits for the manager's threads to finish so none runs past the test.
  EXPECT_TRUE(state_.twins->threads().wait_until_none(test::TWIN_WAIT));
}

// The flush_to_disk seam tries to start a client in the middle of the run, while game files are
// being written, and keeps start_client's answer.
TEST_F(UpdateCommandTest, NoTwinClientStartsWhileTheGameFilesAreReplaced) {
  test::serve_release(service_, "1.0", {{"Dofus Retro.exe", "the game"}});
  const test::TempDir elsewhere;
  test::PreparedGame game(elsewhere.path() / "jeu");
  std::optional<Result<void>> started_meanwhile;
  UpdateCommandSeams seams;
  seams.run.flush_to_disk = [&](const fs::path&) -> Result<void> {
    started_meanwhile = start_client(*state_.twins, twin_shell_,
                                     {.game_folder = game.folder(),
                                      .roaming_folder = elsewhere.path(),
                                      .account_id = 42,
                                      .login = "Aline_77",
                                      .password = SecretBuffer("x"),
                                      .character_id = std::nullopt,
                                      .prewarm = false,
                                      .refused_step = std::nullopt});
    // Returning success lets the run go on after the attempted start.
    return {};
  };

  ASSERT_TRUE(run_update_command(shell_, state_, seams).ok());

  // If the seam was never called, the start was never tried and the checks below would prove
  // nothing.
  ASSERT_TRUE(started_meanwhile.has_value()) << "the run wrote nothing to the disk";
  ASSERT_FALSE(started_meanwhile->ok());
  EXPECT_EQ(started_meanwhile->error(), GAME_UPDATE_RUNNING_TEXT);
  EXPECT_TRUE(game.starts().empty());
  // The update-running mark must be cleared once the run ends, so later starts are not refused.
  EXPECT_FALSE(state_.twins->is_game_update_running()) << "the mark outlived the run";
}

TEST_F(UpdateCommandTest, AFailedRunIsAnsweredUnchanged) {
  // Nothing is served: the list cannot be fetched.
  CommandAnswer answer = update_command(shell_, state_);
  ASSERT_FALSE(answer.ok());
  // The same failure, taken straight from run_update with progress discarded. The command must
  // pass that error through unchanged.
  auto direct = run_update({install(), service_.base_url(), std::nullopt}, discard_progress);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(answer.error(), direct.error());
  EXPECT_EQ(progress_events().size(), 1u);  // "manifest" only
  EXPECT_EQ(shell_.exit_calls(), 0);
}

// The launcher's own path points into a temp dir. The manifest carries a launcher entry with a
// newer version, the size s and the SHA-256 h of the new content.
TEST_F(UpdateCommandTest, AfterASelfUpdateTheNewLauncherStartsBetweenReleaseAndExit) {
  const test::TempDir bin;
  const fs::path exe = bin.path() / "valmorin-launcher";
  LauncherConfig with_self = config();
  with_self.self_path = exe;
  set_config(with_self);
  const std::string newer = "the newer launcher";
  test::serve_content(service_, newer);
  test::serve_manifest(service_, test::manifest_json("1.0", {test::entry_json({"Dofus Retro.exe", "the game"})},
                                                     json{{"version", "0.3.0"},
                                                          {"s", newer.size()},
                                                          {"h", test::sha256_text(newer)}}));
  // Each case gives what the start_launcher seam returns and the answer the command must then
  // give.
  struct Case {
    std::string name;
    Result<void> started;
    Result<std::string> answer;
  };
  const std::vector<Case> cases{
      {"started", Result<void>(), std::string("__restart__")},
      {"cannot start", fail("Permission denied (os error 13)"),
       fail("Relance du launcher impossible : Permission denied (os error 13)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old content is rewritten each round, so the second case starts again from the running
    // launcher.
    ASSERT_TRUE(platform::write_whole_file(exe, "the running launcher").ok());
    // A fresh shell per case keeps the release, exit and reclaim counts starting from zero.
    test::FakeShell shell;
    struct Start {
      fs::path program;
      int releases_before = -1;
      int exits_before = -1;
    };
    std::vector<Start> starts;
    UpdateCommandSeams seams;
    // Records the shell's counts at the moment of the start. This lets the test prove that the
    // shell was released once and not yet exited when the new launcher started.
    seams.start_launcher = [&](const fs::path& program) {
      starts.push_back({program, shell.releases(), shell.exit_calls()});
      return c.started;
    };

    auto answer = run_update_command(shell, state_, seams);

    ASSERT_EQ(answer.ok(), c.answer.ok());
    if (answer.ok()) {
      EXPECT_EQ(*answer, *c.answer);
      // On success the application exits with code 0 after starting the new launcher.
      EXPECT_EQ(shell.exit_code(), 0);
    } else {
      EXPECT_EQ(answer.error(), c.answer.error());
      EXPECT_EQ(shell.exit_calls(), 0);
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, exe);
    EXPECT_EQ(platform::read_whole_file(exe).value(), newer);  // the path now holds the new launcher
    // The release happens before the start, so the new launcher can take the service over.
    EXPECT_EQ(starts[0].releases_before, 1);
    EXPECT_EQ(starts[0].exits_before, 0);
    EXPECT_EQ(shell.releases(), 1);
    EXPECT_EQ(shell.reclaims(), answer.ok() ? 0 : 1);  // a launcher that goes on keeps its service
    EXPECT_FALSE(fs::exists(install() / "Dofus Retro.exe"));  // the new launcher updates the game
  }
}

}  // namespace
}  // namespace valmorin
