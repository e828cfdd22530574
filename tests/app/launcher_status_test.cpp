/*
 * Checks build_status and its JSON form against a temporary install folder stored in the config.
 * The tests cover the version read from the state file, the game's presence, the install path text
 * and the key order of the compact output. Each status() call rebuilds from disk, so tests change
 * files and then read the status again. config_ passes a URL with trailing slashes through
 * update_base_url, and the expected JSON shows them removed.
 */
#include "app/launcher_status.h"
#include "update/update_addresses.h"

#include <gtest/gtest.h>

#include "common/json_writer.h"
#include "app/install_folder.h"
#include "platform/files.h"
#include "support/scoped_environment.h"
#include "support/scoped_user_folders.h"
#include "launcher_config_fixture.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

class LauncherStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_install_dir(config_, install_.string()).ok());
    fs::create_directories(install_);
  }
  void write_state(const std::string& text) const {
    ASSERT_TRUE(platform::write_whole_file(install_ / ".valmorin-state.json", text).ok());
  }
  // A failed build is reported through EXPECT and a default status is returned, so the test goes
  // on and its own checks then fail visibly.
  LauncherStatus status() const {
    auto built = build_status(config_);
    EXPECT_TRUE(built.ok()) << built.error();
    return built ? *built : LauncherStatus{};
  }

  test::ScopedUserFolders folders_;
  // update_base_url turns "…/maj//" into the "…/maj" that both JSON expectations show under "url".
  LauncherConfig config_ = test::config_in(folders_, update_base_url("http://127.0.0.1:9/maj//"));
  fs::path install_ = folders_.root() / "jeu";
};

TEST_F(LauncherStatusTest, InstalledVersionIsNullUnlessTheStateNamesOne) {
  // An empty version gives null, and so does a truncated file. Because status() also expects
  // success, an unreadable state gives no version rather than an error.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {R"({"version":"","files":{}})", std::nullopt},
      {R"({"version":"1.4.2","files":{}})", "1.4.2"},
      {R"({"version":"1.4.2","files":)", std::nullopt},
  };
  for (const auto& [state, expected] : cases) {
    // Removed every round, so the case with no state file is not affected by the previous write.
    fs::remove(install_ / ".valmorin-state.json");
    if (state) write_state(*state);
    EXPECT_EQ(status().installed_version, expected) << state.value_or("(no state file)");
  }
}

// Presence depends on whether the entry's attributes can be read. A directory counts, and so does
// an empty file. A symlink to a missing target does not.
TEST_F(LauncherStatusTest, AnyEntryNamedLikeTheGameCountsAsPresent) {
  EXPECT_FALSE(status().game_present);
  fs::create_directory(install_ / "Dofus Retro.exe");
  EXPECT_TRUE(status().game_present);
  fs::remove(install_ / "Dofus Retro.exe");
  ASSERT_TRUE(platform::write_whole_file(install_ / "Dofus Retro.exe", "").ok());
  EXPECT_TRUE(status().game_present);
  fs::remove(install_ / "Dofus Retro.exe");
  fs::create_symlink(install_ / "ailleurs.exe", install_ / "Dofus Retro.exe");
  EXPECT_FALSE(status().game_present) << "a dangling link has no attributes to read";
}

// Keys come out in a fixed order with no spaces. After remove_all the version turns null and
// presence false, while install_dir still names the removed folder.
TEST_F(LauncherStatusTest, WrittenCompactWithKeysInOrder) {
  write_state(R"({"version":"1.4.2","files":{}})");
  fs::create_directory(install_ / "Dofus Retro.exe");
  EXPECT_EQ(write_json_compact(launcher_status_json(status())),
            R"({"install_dir":")" + install_.string() +
                R"(","installed_version":"1.4.2","game_present":true,"url":"http://127.0.0.1:9/maj",)"
                R"("launcher_version":"0.2.4","preview":false,"twins_client":false})");
  fs::remove_all(install_);
  EXPECT_EQ(write_json_compact(launcher_status_json(status())),
            R"({"install_dir":")" + install_.string() +
                R"(","installed_version":null,"game_present":false,"url":"http://127.0.0.1:9/maj",)"
                R"("launcher_version":"0.2.4","preview":false,"twins_client":false})");
}

TEST_F(LauncherStatusTest, AFolderThatIsNotUnicodeIsShownWithReplacementCharacters) {
  fs::remove(folders_.settings_file());
  // The byte \xE9 followed by "es" is not valid UTF-8, so the reported path shows U+FFFD in its
  // place. With the settings file gone, the folder becomes local_folder with Valmorin appended.
  config_.local_folder = "/srv/donn\xE9" "es";
  EXPECT_EQ(status().install_dir, "/srv/donn\uFFFDes/Valmorin");
}

// With no settings file and no local folder, build_status fails and passes on the text "unknown
// path" unchanged.
TEST_F(LauncherStatusTest, NoFolderToResolveFailsWithItsText) {
  fs::remove(folders_.settings_file());
  config_.local_folder.reset();
  auto built = build_status(config_);
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "unknown path");
}

}  // namespace
}  // namespace valmorin
