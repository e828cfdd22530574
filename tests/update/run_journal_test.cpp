// What a later run removes of the files a stopped run journalled.
#include "update/run_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "support/folder_snapshot.h"
#include "support/served_release.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

const std::string WRITTEN = "what the run wrote";

void write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platform::write_whole_file(file, text).ok()) << file;
}

JournalEntry written_by_run(bool made) {
  return JournalEntry{made, WRITTEN.size(), test::sha256_text(WRITTEN)};
}

// A journalled file that the list no longer names is removed only while it is
// still exactly what the run put there, and only when the run made it; the
// player's version of it stays, whatever its size, and so does anything that
// is not a plain file of the folder. Its ".part" sibling is the run's own.
TEST(RunJournal, AStoppedRunsFileIsRemovedOnlyWhileItHoldsWhatTheRunWrote) {
  struct Case {
    const char* name;
    bool made;
    std::function<void(const fs::path& at, const fs::path& outside)> plant;
    bool removed;
  };
  const Case cases[] = {
      {"as the run wrote it", true, [](const fs::path& at, const fs::path&) { write(at, WRITTEN); }, true},
      {"only its \".part\" landed", true, [](const fs::path&, const fs::path&) {}, true},
      {"edited by the player, same size", true,
       [](const fs::path& at, const fs::path&) { write(at, "WHAT THE RUN WROTE"); }, false},
      {"edited by the player, longer", true,
       [](const fs::path& at, const fs::path&) { write(at, WRITTEN + " and more"); }, false},
      {"made by the player before the run got to it", true,
       [](const fs::path& at, const fs::path&) { write(at, "volume=9"); }, false},
      {"the run's content where a file stood before", false,
       [](const fs::path& at, const fs::path&) { write(at, WRITTEN); }, false},
      {"a link to a file of the content elsewhere", true,
       [](const fs::path& at, const fs::path& outside) {
         write(outside, WRITTEN);
         fs::create_symlink(outside, at);
       },
       false},
      {"a named pipe", true,
       [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path game = dir.path() / "game", outside = dir.path() / "outside" / "file";
    fs::create_directories(game / "config");
    fs::create_directories(outside.parent_path());
    const fs::path at = game / "config/options.ini";
    write(game / "config/options.ini.part", "half of it");
    c.plant(at, outside);
    const auto outside_before = test::snapshot_folder(outside.parent_path());
    auto folder = platform::Folder::open(game);
    ASSERT_TRUE(folder.ok()) << folder.error();
    const RunJournal journal = {{"config/options.ini", written_by_run(c.made)}};

    const RunJournal left = clear_stopped_runs(*folder, journal, {Entry{"a.dat", 1, std::string(64, 'a')}}, {});

    EXPECT_EQ(fs::exists(fs::symlink_status(at)), !c.removed);
    EXPECT_FALSE(fs::exists(game / "config/options.ini.part"));
    EXPECT_EQ(test::snapshot_folder(outside.parent_path()), outside_before);
    // Nothing of it is the run's any more: the next journal forgets it.
    EXPECT_TRUE(left.empty());
  }
}

// What a run notes is the content it is about to write; a file once made by
// a run stays so when a later run writes it again.
TEST(RunJournal, NotingAWriteKeepsTheContentAboutToBeWrittenAndThatARunMadeIt) {
  RunJournal journal;
  note_write(journal, Entry{"a.dat", 3, std::string(64, '1')}, true);
  note_write(journal, Entry{"a.dat", 5, std::string(64, '2')}, false);
  note_write(journal, Entry{"b.dat", 7, std::string(64, '3')}, false);
  EXPECT_EQ(journal, (RunJournal{{"a.dat", JournalEntry{true, 5, std::string(64, '2')}},
                                 {"b.dat", JournalEntry{false, 7, std::string(64, '3')}}}));
}

}  // namespace
}  // namespace valmorin
