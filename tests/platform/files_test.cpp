/*
 * Tests the file helpers against real files in temporary folders. It covers descriptor ownership,
 * bounded reads of plain files by path and through a Folder, suffixed paths, capped whole-file
 * reads, and replacement through a '.part' sibling. Failures come back as results whose text is
 * the system's message followed by '(os error N)', and several cases match that text exactly. The
 * Folder tests plant symbolic links, hard links, named pipes and folders to check that operations
 * on an opened folder neither follow nor wait on them. They also check that a name is removed only
 * while it still names the file held open.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "support/temp_dir.h"

namespace valmorin::platform {
namespace {

namespace fs = std::filesystem;

// F_GETFD fails with EBADF only for a closed number; any other outcome, success included, counts
// as open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(UniqueFd, ClosesOnceWhateverWayItsOwnershipEnds) {
  int ends[2];
  // A pipe gives two fresh descriptors whose numbers can be probed after each owner lets go.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int read_end = ends[0];
  {
    UniqueFd first(read_end);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    // Moving must hand the number over without closing it, or the later owners would hold a dead
    // number.
    EXPECT_TRUE(is_open(read_end));  // the moved-from owner closed nothing
    UniqueFd third;
    // Move assignment into an empty owner; the number must still close exactly once, when `third`
    // leaves the block.
    third = std::move(second);
    EXPECT_TRUE(is_open(read_end));
  }
  // Only `third`, the last owner, closed it at the end of the block.
  EXPECT_FALSE(is_open(read_end));

  UniqueFd write_end(ends[1]);
  // An explicit close returns the system's result and leaves the owner empty.
  EXPECT_EQ(write_end.close(), 0);
  EXPECT_FALSE(write_end.valid());
  EXPECT_FALSE(is_open(ends[1]));
}

TEST(ReadSmallPlainFile, ReadsPlainFilesWithinTheLimitAndLeavesEverythingElseUnread) {
  test::TempDir dir;
  // Files of 99, 100 and 101 bytes bracket the limit: exactly 100 is still read, and one byte more
  // is too_large with no bytes kept.
  constexpr std::size_t limit = 100;
  ASSERT_TRUE(write_whole_file(dir.path() / "under", std::string(99, 'a')).ok());
  ASSERT_TRUE(write_whole_file(dir.path() / "at", std::string(100, 'b')).ok());
  ASSERT_TRUE(write_whole_file(dir.path() / "over", std::string(101, 'c')).ok());
  // Reading by path follows this link, so it reads the 100 'b' bytes of "at".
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
  // A case without an expected Found must fail, and its text must carry the number the system
  // gives for a missing file.
  for (const Case& c : cases) {
    auto read = read_small_plain_file(c.path, limit);
    if (!c.found) {
      ASSERT_FALSE(read.ok()) << c.path;
      // Only the '(os error N)' tail is matched, so the check does not depend on the system's
      // wording.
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
  // The /proc file reports a size of 0 yet holds more than 10 bytes, so the limit is enforced
  // while reading. The too_large result then carries no partial bytes.
  EXPECT_EQ(system_file->found, Found::too_large);
  EXPECT_TRUE(system_file->bytes.empty());
}

TEST(ReadSmallPlainFile, ANamedPipeWithoutAWriterIsRefusedAtOnce) {
  test::TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  // A FIFO with no writer: a plain blocking open of it would wait for a writer indefinitely.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The read runs on its own thread, so a blocked open shows up as a timeout instead of hanging
  // the test.
  auto read = std::async(std::launch::async, [&] { return read_small_plain_file(pipe, 1 << 20); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Free the reader that waits for a writer, so the test ends.
    UniqueFd writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    FAIL() << "reading a named pipe waited for a writer";
  }
  auto outcome = read.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // A FIFO is reported as not a plain file rather than as a failure.
  EXPECT_EQ(outcome->found, SmallFile::Found::not_plain_file);
}

// A file the launcher keeps in a folder is read only as a plain file that the
// folder alone names: a link at the name (to a file, an endless device, a
// folder) or a file with another name is left unread, and a named pipe there
// is not waited on.
TEST(FolderReadSmallPlainFile, ReadsOnlyAPlainFileThatNoLinkLeadsToOrFrom) {
  test::TempDir dir;
  const fs::path in = dir.path() / "in", outside = dir.path() / "outside";
  fs::create_directories(in / "folder");
  ASSERT_TRUE(write_whole_file(outside, "elsewhere").ok());
  ASSERT_TRUE(write_whole_file(in / "plain", "own bytes").ok());
  ASSERT_TRUE(write_whole_file(in / "over", std::string(101, 'c')).ok());
  fs::create_symlink(outside, in / "link");
  fs::create_symlink("/dev/zero", in / "endless");
  // The file behind this name also has the name `outside`, so the folder does not treat it as its
  // own.
  fs::create_hard_link(outside, in / "hard link");
  ASSERT_EQ(::mkfifo((in / "pipe").c_str(), 0600), 0);
  // Names are resolved relative to this opened folder from here on, not through the path string.
  auto folder = Folder::open(in);
  ASSERT_TRUE(folder.ok()) << folder.error();
  using Found = SmallFile::Found;
  struct Case {
    const char* name;
    std::optional<Found> found;  // none: a failure with the system's text
    std::string bytes;
  };
  const Case cases[] = {
      {"plain", Found::read, "own bytes"},
      {"over", Found::too_large, ""},
      {"link", Found::not_plain_file, ""},
      {"endless", Found::not_plain_file, ""},
      {"hard link", Found::not_plain_file, ""},
      {"pipe", Found::not_plain_file, ""},
      {"folder", Found::not_plain_file, ""},
      {"missing", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each read runs on its own thread so the pipe case cannot hang the loop.
    auto read = std::async(std::launch::async, [&] { return folder->read_small_plain_file(c.name, 100); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      UniqueFd writer(::open((in / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      FAIL() << "the read waited";
    }
    auto outcome = read.get();
    if (!c.found) {
      // Unlike the path-based reader, only the failure is checked here, not its text.
      EXPECT_FALSE(outcome.ok());
      continue;
    }
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->found, *c.found);
    EXPECT_EQ(outcome->bytes, c.bytes);
  }
}

TEST(WithSuffix, AppendsToTheLastComponentInTheSameFolder) {
  // Each case appends the suffix to the path's text, with no special case for an empty name, '/',
  // or '..'. For example, '/opt/valmorin/' gives '/opt/valmorin/.old', and the dot in 'v.1' is not
  // read as an extension.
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
  // A 5-byte file under a limit of 4 is refused as a whole; no cut-down content comes back.
  auto over = read_file_up_to(file, 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "File too large (os error 27)");
  // A sparse terabyte: refused by its size, never allocated.
  fs::resize_file(file, std::uint64_t{1} << 40);
  // 16 << 20 is 16 MiB, far below the 2^40 bytes the file claims. The reported size alone refuses
  // the file.
  auto huge = read_file_up_to(file, 16 << 20);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "File too large (os error 27)");
  // A file whose size says nothing (0 here) is bounded while it is read.
  auto status = read_file_up_to("/proc/self/status", 64);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "File too large (os error 27)");
  // A missing file gives the system's own text, not the too-large one.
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
  // The temporary sibling is the target's name plus '.part'; after success it must not remain.
  EXPECT_FALSE(fs::exists(with_suffix(target, ".part")));
}

TEST(ReplaceFileAtomically, AFailedRenameKeepsTheOldTargetAndRemovesTheSibling) {
  test::TempDir dir;
  // A folder holding a file cannot be renamed over.
  const auto target = dir.path() / "state";
  fs::create_directories(target / "inside");
  // The write to '.part' can succeed, but renaming it over a non-empty folder is refused. That
  // refusal comes back with its system number.
  auto replaced = replace_file_atomically(target, "new");
  ASSERT_FALSE(replaced.ok());
  EXPECT_NE(replaced.error().find("(os error "), std::string::npos) << replaced.error();
  // The old target is left as it was, and the sibling is cleaned up on failure too.
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(with_suffix(target, ".part")));
}

// Links planted in a folder lead to files and folders elsewhere: none of the
// folder's operations follows one, so nothing outside is read, created,
// written, renamed or removed through it.
TEST(Folder, NeverFollowsALinkInsideIt) {
  test::TempDir dir;
  const fs::path inside = dir.path() / "inside", outside = dir.path() / "outside";
  fs::create_directories(inside);
  fs::create_directories(outside / "folder");
  ASSERT_TRUE(write_whole_file(outside / "precious", "precious").ok());
  // Fixed permissions are recorded so the checks at the end can show that nothing changed them
  // through a link.
  fs::permissions(outside / "precious", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_whole_file(inside / "a file", "x").ok());
  fs::create_directory_symlink(outside / "folder", inside / "folder link");
  fs::create_symlink(outside / "precious", inside / "file link");
  // A dangling link: following it would create a file outside.
  fs::create_symlink(outside / "made through a link", inside / "leads nowhere");
  auto folder = Folder::open(inside);
  ASSERT_TRUE(folder.ok()) << folder.error();

  // Anything but a folder on the way, a link to one included, is in the way.
  const std::string not_a_folder = "Not a directory (os error 20)";
  // Each path meets a link or a file on the way. In both modes it must fail with the same text, so
  // make_missing never creates anything in a link's place or at its target.
  for (const char* relative : {"folder link", "folder link/deeper", "file link", "a file/deeper", "leads nowhere"}) {
    SCOPED_TRACE(relative);
    for (bool make_missing : {false, true}) {
      auto reached = folder->descend(relative, make_missing);
      ASSERT_FALSE(reached.ok());
      EXPECT_EQ(reached.error(), not_a_folder);
    }
  }
  // '..' is refused even with make_missing, so descend cannot climb out of the folder.
  EXPECT_FALSE(folder->descend("..", true).ok());
  EXPECT_FALSE(folder->descend("missing", false).ok());
  // Both missing levels are created, as real folders and not links, and the returned Folder can
  // create files in them.
  auto made = folder->descend("new/deeper", true);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(inside / "new/deeper")));
  ASSERT_TRUE(made->create_afresh("file").ok());
  EXPECT_TRUE(fs::exists(inside / "new/deeper/file"));

  // A link is neither read as a file nor made runnable.
  const auto link_attributes = folder->attributes("file link");
  ASSERT_TRUE(link_attributes.has_value());
  // The attributes describe the link itself, which is not a regular file.
  EXPECT_FALSE(link_attributes->regular);
  EXPECT_FALSE(folder->open_for_reading("file link").ok());
  EXPECT_FALSE(folder->make_runnable("file link").ok());

  // A new file takes a link's place; what the link led to is untouched.
  for (const char* name : {"file link", "leads nowhere"}) {
    SCOPED_TRACE(name);
    // create_afresh puts a new regular file in the link's place instead of opening the link's
    // target.
    auto file = folder->create_afresh(name);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->write("new").ok());
    ASSERT_TRUE(file->close().ok());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(inside / name)));
    EXPECT_EQ(*read_whole_file(inside / name), "new");
  }
  EXPECT_EQ(*read_whole_file(outside / "precious"), "precious");
  EXPECT_EQ(fs::status(outside / "precious").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "made through a link")));

  // A rename replaces a link, a removal removes the link itself.
  fs::create_symlink(outside / "precious", inside / "second link");
  // After the loop, "file link" is a regular file holding "new". It is renamed over "second link",
  // which replaces that link without writing to "precious".
  ASSERT_TRUE(folder->rename_replacing("file link", "second link").ok());
  EXPECT_EQ(*read_whole_file(inside / "second link"), "new");
  // A link to a folder is removed as a name; the folder it led to stays.
  ASSERT_TRUE(folder->remove_file("folder link").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(inside / "folder link")));
  EXPECT_TRUE(fs::is_directory(outside / "folder"));
  EXPECT_EQ(*read_whole_file(outside / "precious"), "precious");
}

// The name goes only while it still names the file held open: a file or a
// link put there since (an editor's save renames a new file over the old) is
// someone else's, and stays.
TEST(Folder, RemovesANameOnlyWhileItNamesTheFileHeldOpen) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& at)> since_opened;
    bool removed;
  };
  // A write in place keeps the same file, so its name is still removed. A rename, a link or a
  // removal leaves something else, or nothing, at the name, and that is kept.
  const Case cases[] = {
      {"the same file", [](const fs::path&) {}, true},
      {"the same file, written since", [](const fs::path& at) { ASSERT_TRUE(write_whole_file(at, "more").ok()); },
       true},
      {"a new file renamed over it",
       [](const fs::path& at) {
         ASSERT_TRUE(write_whole_file(at.string() + ".new", "saved").ok());
         fs::rename(at.string() + ".new", at);
       },
       false},
      {"a link in its place",
       [](const fs::path& at) {
         fs::remove(at);
         fs::create_symlink(at.parent_path() / "elsewhere", at);
       },
       false},
      {"removed by someone else", [](const fs::path& at) { fs::remove(at); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path at = dir.path() / "options.ini";
    ASSERT_TRUE(write_whole_file(at, "shipped").ok());
    auto folder = Folder::open(dir.path());
    ASSERT_TRUE(folder.ok()) << folder.error();
    auto held = folder->open_for_reading("options.ini");
    ASSERT_TRUE(held.ok()) << held.error();
    c.since_opened(at);
    // The type before the call is kept so the check below can show that a name not removed is left
    // exactly as found.
    const auto before = fs::symlink_status(at).type();

    // The result holds whether the name was removed. A vanished name is not an error: the result
    // is ok and says false.
    auto removed = folder->remove_file_if_held("options.ini", *held);

    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(*removed, c.removed);
    EXPECT_EQ(fs::symlink_status(at).type(), c.removed ? fs::file_type::not_found : before);
  }
}

TEST(Folder, ListsTheNamesMadeOfSomethingAndASuffix) {
  test::TempDir dir;
  // A bare ".part" and names that only contain the suffix, such as "b.partial" or "c.part.old",
  // must not be listed.
  for (const char* name : {"a.part", ".part", "b.partial", "c.part.old", "d.txt.part"}) {
    ASSERT_TRUE(write_whole_file(dir.path() / name, "x").ok());
  }
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link.part");
  fs::create_directories(dir.path() / "folder.part");
  auto folder = Folder::open(dir.path());
  ASSERT_TRUE(folder.ok()) << folder.error();
  auto names = folder->names_ending_with(".part");
  ASSERT_TRUE(names.ok()) << names.error();
  std::sort(names->begin(), names->end());
  // Links and folders are listed too: the match is on the name alone, whatever it names.
  EXPECT_EQ(*names, (std::vector<std::string>{"a.part", "d.txt.part", "folder.part", "link.part"}));
}

TEST(ReplaceFileAtomically, ALinkAtTheSiblingIsReplacedNotWrittenThrough) {
  test::TempDir dir;
  const auto target = dir.path() / "settings.json";
  const auto outside = dir.path() / "elsewhere";
  ASSERT_TRUE(write_whole_file(outside, "precious").ok());
  // A link already sits where the temporary sibling goes and points at a file outside.
  fs::create_symlink(outside, with_suffix(target, ".part"));
  ASSERT_TRUE(replace_file_atomically(target, "new").ok());
  EXPECT_EQ(*read_whole_file(target), "new");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
  // The outside file keeps its bytes, so the sibling replaced the link instead of writing through
  // it.
  EXPECT_EQ(*read_whole_file(outside), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(with_suffix(target, ".part"))));
}

}  // namespace
}  // namespace valmorin::platform
