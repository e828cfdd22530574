#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "platform/posix/unique_fd.h"
#include "support/temp_dir.h"

namespace valmorin::platform {
namespace {

namespace fs = std::filesystem;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(UniqueFd, ClosesOnceWhateverWayItsOwnershipEnds) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int read_end = ends[0];
  {
    UniqueFd first(read_end);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_TRUE(is_open(read_end));  // the moved-from owner closed nothing
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(is_open(read_end));
  }
  EXPECT_FALSE(is_open(read_end));

  UniqueFd write_end(ends[1]);
  EXPECT_EQ(write_end.close(), 0);
  EXPECT_FALSE(write_end.valid());
  EXPECT_FALSE(is_open(ends[1]));
}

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

TEST(ReadFileUpTo, ReadsUpToTheLimitAndRefusesMoreWithoutReadingOrHoldingIt) {
  test::TempDir dir;
  const fs::path file = dir.path() / "f";
  ASSERT_TRUE(write_whole_file(file, "12345"));
  auto exact = read_file_up_to(file, 5);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(*exact, "12345");
  auto over = read_file_up_to(file, 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "File too large (os error 27)");
  // A sparse terabyte: refused by its size, never allocated.
  fs::resize_file(file, std::uint64_t{1} << 40);
  auto huge = read_file_up_to(file, 16 << 20);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "File too large (os error 27)");
  // A file whose size says nothing (0 here) is bounded while it is read.
  auto status = read_file_up_to("/proc/self/status", 64);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "File too large (os error 27)");
  auto missing = read_file_up_to(dir.path() / "absent", 64);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(ReplaceFileAtomically, ReplacesTheContentAndLeavesNoSibling) {
  test::TempDir dir;
  const auto target = dir.path() / "settings.json";
  ASSERT_TRUE(write_whole_file(target, "old").ok());
  ASSERT_TRUE(replace_file_atomically(target, "new").ok());
  EXPECT_EQ(*read_whole_file(target), "new");
  EXPECT_FALSE(fs::exists(with_suffix(target, ".part")));
}

TEST(ReplaceFileAtomically, AFailedRenameKeepsTheOldTargetAndRemovesTheSibling) {
  test::TempDir dir;
  // A folder holding a file cannot be renamed over.
  const auto target = dir.path() / "state";
  fs::create_directories(target / "inside");
  auto replaced = replace_file_atomically(target, "new");
  ASSERT_FALSE(replaced.ok());
  EXPECT_NE(replaced.error().find("(os error "), std::string::npos) << replaced.error();
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(with_suffix(target, ".part")));
}

}  // namespace
}  // namespace valmorin::platform
