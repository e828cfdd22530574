/*
 * Tests self_exe_path, which picks the launcher's own executable path from an optional override or
 * falls back to the running executable. It also tests remove_old_executable, which deletes the
 * ".old" file beside a given executable. The override is used only when it is present, not empty
 * and valid UTF-8; otherwise the running path comes back. Removal leaves a directory of that name
 * alone and does nothing when the file is absent.
 */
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

TEST(SelfExePath, OverrideIsUsedOnlyWhenValidUtf8AndNotEmpty) {
  const auto running = platform::running_executable_path();
  ASSERT_TRUE(running.ok()) << running.error();
  // A 0xFF byte never occurs in valid UTF-8, so the last override falls back just as unset and
  // empty ones do.
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {"/opt/Valmorin Launcher/lanceur é.exe", "/opt/Valmorin Launcher/lanceur é.exe"},
      {std::nullopt, *running},
      {"", *running},
      {"/opt/valmorin/\xFF.exe", *running},
  };
  for (const auto& [value, expected] : cases) {
    auto path = self_exe_path(value);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, expected) << value.value_or("(unset)");
  }
  // The running executable is this test binary, which confirms the fallback reads the current
  // process.
  EXPECT_EQ(running->filename(), "test_update");
}

class OldExecutableTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path self_ = dir_.path() / "launcher.exe";
  // The leftover is the executable's full name with ".old" appended.
  fs::path old_ = dir_.path() / "launcher.exe.old";
};

TEST_F(OldExecutableTest, RemovesTheLeftoverFile) {
  ASSERT_TRUE(platform::write_whole_file(self_, "new").ok());
  ASSERT_TRUE(platform::write_whole_file(old_, "old").ok());
  remove_old_executable(self_);
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_TRUE(fs::exists(self_));
}

TEST_F(OldExecutableTest, LeavesAFolderOfThatNameAndIgnoresAMissingFile) {
  remove_old_executable(self_);  // nothing there: no failure
  fs::create_directory(old_);
  remove_old_executable(self_);
  EXPECT_TRUE(fs::is_directory(old_));
}

}  // namespace
}  // namespace valmorin
