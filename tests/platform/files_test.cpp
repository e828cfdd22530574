#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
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

TEST(ReadSmallPlainFile, ReadsPlainFilesWithinTheLimitAndLeavesEverythingElseUnread) {
  test::TempDir dir;
  constexpr std::size_t limit = 100;
  ASSERT_TRUE(write_whole_file(dir.path() / "under", std::string(99, 'a')).ok());
  ASSERT_TRUE(write_whole_file(dir.path() / "at", std::string(100, 'b')).ok());
  ASSERT_TRUE(write_whole_file(dir.path() / "over", std::string(101, 'c')).ok());
  fs::create_symlink(dir.path() / "at", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  using Found = SmallFile::Found;
  struct Case {
    fs::path path;
    std::optional<Found> found;  // none: a failure with the system's text
    std::string bytes;
  };
  const Case cases[] = {
      {dir.path() / "under", Found::read, std::string(99, 'a')},
      {dir.path() / "at", Found::read, std::string(100, 'b')},
      {dir.path() / "over", Found::too_large, ""},
      {dir.path() / "link", Found::read, std::string(100, 'b')},
      {dir.path() / "folder", Found::not_plain_file, ""},
      {"/dev/zero", Found::not_plain_file, ""},  // endless: never read
      {dir.path() / "missing", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto read = read_small_plain_file(c.path, limit);
    if (!c.found) {
      ASSERT_FALSE(read.ok()) << c.path;
      EXPECT_NE(read.error().find("(os error " + std::to_string(ENOENT) + ")"), std::string::npos) << read.error();
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.path << ": " << read.error();
    EXPECT_EQ(read->found, *c.found) << c.path;
    EXPECT_EQ(read->bytes, c.bytes) << c.path;
  }

  // A file that says it is empty but is not (as some system files do) is
  // still cut at the limit.
  auto system_file = read_small_plain_file("/proc/self/maps", 10);
  ASSERT_TRUE(system_file.ok()) << system_file.error();
  EXPECT_EQ(system_file->found, Found::too_large);
  EXPECT_TRUE(system_file->bytes.empty());
}

TEST(ReadSmallPlainFile, ANamedPipeWithoutAWriterIsRefusedAtOnce) {
  test::TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return read_small_plain_file(pipe, 1 << 20); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Free the reader that waits for a writer, so the test ends.
    UniqueFd writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    FAIL() << "reading a named pipe waited for a writer";
  }
  auto outcome = read.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->found, SmallFile::Found::not_plain_file);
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
