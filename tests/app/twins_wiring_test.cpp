// What the launcher core asks of the twin manager: the folder change, the
// game launch and `twins_status` see a real client.
#include <gtest/gtest.h>

#include "app/commands/commands.h"
#include "app/commands/twins_commands.h"
#include "app/launch_game.h"
#include "app/set_install_dir.h"
#include "launcher_config_fixture.h"
#include "support/fake_shell.h"
#include "support/scoped_user_folders.h"
#include "support/twin_client.h"

namespace valmorin {
namespace {

// Each test gets its own user folders, fake shell and launcher state. Members are built in
// declaration order, so folders_ already exists when the constructor body reads it into the
// config.
class TwinsWiring : public ::testing::Test {
 protected:
  TwinsWiring() {
    state_.config = std::make_shared<const LauncherConfig>(test::config_in(folders_));
    state_.twins = std::make_shared<TwinsManager>(test::quick_twin_timings());
  }
  // Ends any twin client a test left running, through the same shell_ it was started with, so no
  // client outlives the fixture.
  ~TwinsWiring() override { test::end_twin_client(*state_.twins, shell_); }

  test::ScopedUserFolders folders_;
  test::FakeShell shell_;
  ManagedState state_;
};

TEST_F(TwinsWiring, AFolderChangeEndsAnIdlePrewarmedClientFirst) {
  // The extra true argument is what sets this start apart from the next test's. This client must
  // not block the folder change but be ended by it.
  ASSERT_TRUE(test::start_twin_client(*state_.twins, shell_, {}, true).ok());
  const std::string folder = (folders_.root() / "ailleurs").string();
  CommandAnswer answer = set_install_dir_command(shell_, state_, folder);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The answer echoes the folder exactly as it was asked for.
  EXPECT_EQ((*answer)["install_dir"], folder);
  EXPECT_FALSE(is_client_running(*state_.twins));
}

TEST_F(TwinsWiring, ARunningClientBlocksTheFolderChangeAndTheLaunch) {
  ASSERT_TRUE(test::start_twin_client(*state_.twins, shell_, {}).ok());
  CommandAnswer changed = set_install_dir_command(shell_, state_, (folders_.root() / "ailleurs").string());
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error(), CLOSE_SESSIONS_BEFORE_FOLDER_CHANGE_TEXT);
  CommandAnswer launched = launch_command(shell_, state_);
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error(), TWIN_CLIENT_OPEN_TEXT);
  EXPECT_TRUE(is_client_running(*state_.twins));
  // No main-window action was recorded, so the refused launch left the window untouched.
  EXPECT_TRUE(shell_.main_window()->actions().empty());
}

TEST_F(TwinsWiring, TwinsStatusAnswersWhatThePageIsShown) {
  CommandAnswer initial = twins_status_command(*state_.twins);
  ASSERT_TRUE(initial.ok());
  // Before any start, the status must match the serialized initial state, compared as dumped text.
  EXPECT_EQ(initial->dump(), serialize_twins_state(initial_twins_state()));

  ASSERT_TRUE(test::start_twin_client(*state_.twins, shell_, {}).ok());
  // Status is read only once the shared state reports ready, so the checks below do not race the
  // client's start.
  ASSERT_TRUE(test::wait_for_state(*state_.twins, shell_, [](const TwinsShared& s) { return s.state.ready; }));
  CommandAnswer running = twins_status_command(*state_.twins);
  ASSERT_TRUE(running.ok());
  EXPECT_EQ((*running)["running"], true);
  EXPECT_EQ((*running)["ready"], true);
  EXPECT_EQ((*running)["account_id"], 42);
}

}  // namespace
}  // namespace valmorin
