#include "update/update_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "update/scan_installed_files.h"
#include "platform/files.h"
#include "support/progress_recorder.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(UpdateProgress, JsonKeepsKeyOrderAndEscapes) {
  const UpdateProgress progress{"download", 1, 18446744073709551615u, 3, 4, "donn\u00e9es/\"a\\b\".swf"};
  EXPECT_EQ(progress_json(progress),
            R"({"phase":"download","done_bytes":1,"total_bytes":18446744073709551615,"done_files":3,)"
            R"("total_files":4,"current":"données/\"a\\b\".swf"})");
}

TEST(UpdateProgress, UnforcedRecordsAreSpacedBy120Milliseconds) {
  // Times in ms after the tracker's creation; each step finishes one file of
  // 10 bytes unless forced, then emits.
  struct Step {
    int at_ms;
    bool force;
    bool sent;
  };
  const std::vector<Step> steps = {
      {0, true, true},      // the opening record
      {80, false, false},   // too soon after the creation, the forced one does not count
      {130, false, true},   // 130 ms after creation
      {180, false, false},  // 50 ms after the last sent one
      {200, true, true},    // forced: neither waits for the spacing nor restarts it
      {249, false, false},  // 119 ms
      {250, false, true},   // exactly 120 ms
      {100, false, false},  // the clock reads earlier: no time has passed
      {370, false, true},
  };
  Clock::time_point now{};
  test::ProgressRecorder recorded;
  ProgressTracker tracker(recorded.sink(), 1000, 9, [&] { return now; });
  std::vector<std::uint64_t> expected_done;
  for (const Step& step : steps) {
    now = Clock::time_point{} + std::chrono::milliseconds(step.at_ms);
    if (!step.force) {
      tracker.done_bytes += 10;
      tracker.done_files += 1;
    }
    emit_progress(tracker, step.force ? "done" : "download", step.force ? "" : "f", step.force);
    if (step.sent) expected_done.push_back(tracker.done_files);
  }
  const auto records = recorded.records();
  ASSERT_EQ(records.size(), expected_done.size());
  for (std::size_t i = 0; i < expected_done.size(); ++i) {
    const UpdateProgress& record = records[i];
    EXPECT_EQ(record.done_files, expected_done[i]) << i;
    EXPECT_EQ(record.done_bytes, expected_done[i] * 10) << i;
    EXPECT_EQ(record.total_bytes, 1000u);
    EXPECT_EQ(record.total_files, 9u);
  }
  // Files that finished while their records were dropped are counted by the next one sent.
  EXPECT_EQ(records[1].done_files, 2u);
}

TEST(UpdateProgress, ScanReportsEvery400thEntryButNotAPresentSeed) {
  test::TempDir dir;
  std::vector<Entry> entries;
  auto folder = platform::Folder::open(dir.path());
  ASSERT_TRUE(folder.ok()) << folder.error();
  const TargetTable targets(*folder);
  for (int i = 0; i < 1000; ++i) {
    Entry entry{std::string("f").append(std::to_string(i)), 1, std::string(64, 'a'), false};
    entries.push_back(entry);
  }
  test::ProgressRecorder recorded;
  auto scan = scan_installed_files(entries, targets, {}, recorded.sink());
  EXPECT_EQ(scan.downloads.size(), 1000u);
  const auto records = recorded.records();
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const UpdateProgress& record = records[i];
    EXPECT_EQ(record.phase, "scan");
    EXPECT_EQ(record.done_files, i * 400);
    EXPECT_EQ(record.total_files, 1000u);
    EXPECT_EQ(record.current, std::string("f").append(std::to_string(i * 400)));
    EXPECT_EQ(record.done_bytes + record.total_bytes, 0u);
  }

  // A seed file that exists at index 400 is left alone, and so is its record.
  entries[400].seed = true;
  ASSERT_TRUE(platform::write_whole_file(dir.path() / "f400", "other").ok());
  test::ProgressRecorder with_seed;
  scan = scan_installed_files(entries, targets, {}, with_seed.sink());
  EXPECT_EQ(scan.downloads.size(), 999u);
  ASSERT_EQ(with_seed.records().size(), 2u);
  EXPECT_EQ(with_seed.records()[1].done_files, 800u);
}

}  // namespace
}  // namespace valmorin
