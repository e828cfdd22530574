#include "update/self_path.h"

#include <gtest/gtest.h>

#include "update/old_executable.h"
#include "platform/files.h"
#include "platform/own_executable.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

TEST(WithSuffix, AppendsToTheLastComponentInTheSameFolder) {
  const std::tuple<fs::path, std::string, fs::path> cases[] = {
      {"/opt/valmorin/launcher.exe", ".old", "/opt/valmorin/launcher.exe.old"},
      {"/opt/valmorin/launcher.exe", ".new", "/opt/valmorin/launcher.exe.new"},
      {"valmorin-launcher", ".old", "valmorin-launcher.old"},
      {"/opt/v.1/launcher", ".old", "/opt/v.1/launcher.old"},
      {"", ".old", ".old"},
      {"/", ".old", "/.old"},
      {"/opt/valmorin/", ".old", "/opt/valmorin/.old"},
      {"/opt/..", ".old", "/opt/../.old"},
  };
  for (const auto& [path, suffix, expected] : cases) {
    EXPECT_EQ(with_suffix(path, suffix), expected) << path << " + " << suffix;
  }
}

TEST(SelfExePath, OverrideIsUsedOnlyWhenValidUtf8AndNotEmpty) {
  const auto running = platform::running_executable_path();
  ASSERT_TRUE(running.ok()) << running.error();
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {"/opt/Valmorin Launcher/lanceur é.exe", "/opt/Valmorin Launcher/lanceur é.exe"},
      {std::nullopt, *running},
      {"", *running},
      {"/opt/valmorin/\xFF.exe", *running},
  };
  for (const auto& [value, expected] : cases) {
    test::ScopedEnvironment env("VALMORIN_SELF_PATH", value);
    auto path = self_exe_path();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, expected) << value.value_or("(unset)");
  }
  EXPECT_EQ(running->filename(), "test_update");
}

class OldExecutableTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path self_ = dir_.path() / "launcher.exe";
  fs::path old_ = dir_.path() / "launcher.exe.old";
  test::ScopedEnvironment env_{"VALMORIN_SELF_PATH", self_.string()};
};

TEST_F(OldExecutableTest, RemovesTheLeftoverFile) {
  ASSERT_TRUE(platform::write_whole_file(self_, "new").ok());
  ASSERT_TRUE(platform::write_whole_file(old_, "old").ok());
  remove_old_executable();
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_TRUE(fs::exists(self_));
}

TEST_F(OldExecutableTest, LeavesAFolderOfThatNameAndIgnoresAMissingFile) {
  remove_old_executable();  // nothing there: no failure
  fs::create_directory(old_);
  remove_old_executable();
  EXPECT_TRUE(fs::is_directory(old_));
}

}  // namespace
}  // namespace valmorin
