/*
 * Builds progress records and spaces them out. A ProgressTracker holds one run's totals and its
 * atomic counters. emit_progress reads those counters and the tracker's clock, and under
 * last_emit_mutex it keeps unforced records at least PROGRESS_MIN_INTERVAL_MS apart. Each record
 * that passes goes to the sink, and progress_json turns a record into one compact JSON object.
 */
#include "update/update_progress.h"

#include <nlohmann/json.hpp>

#include "common/json_writer.h"

namespace valmorin {

void discard_progress(const UpdateProgress&) {}

std::string progress_json(const UpdateProgress& progress) {
  nlohmann::ordered_json record;
  record["phase"] = progress.phase;
  record["done_bytes"] = progress.done_bytes;
  record["total_bytes"] = progress.total_bytes;
  record["done_files"] = progress.done_files;
  record["total_files"] = progress.total_files;
  record["current"] = progress.current;
  return write_json_compact(record);
}

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

ProgressTracker::ProgressTracker(ProgressSink sink_, std::uint64_t total_bytes_, std::uint64_t total_files_,
                                 ProgressClock clock_)
    : sink(std::move(sink_)),
      total_bytes(total_bytes_),
      total_files(total_files_),
      clock(std::move(clock_)),
      last_emit(clock()) {}

void emit_progress(ProgressTracker& tracker, std::string_view phase, std::string_view current, bool force) {
  if (!force) {
    std::lock_guard lock(tracker.last_emit_mutex);
    const auto now = tracker.clock();
    // A clock that reads earlier than the last record counts as no time passed.
    const auto elapsed = now > tracker.last_emit ? now - tracker.last_emit : std::chrono::steady_clock::duration{};
    // A dropped call leaves last_emit alone. With records at 0 ms, a call at 100 ms returns here,
    // and the next call at 130 ms goes out.
    if (elapsed < PROGRESS_MIN_INTERVAL_MS) return;
    tracker.last_emit = now;
  }
  UpdateProgress record;
  record.phase = std::string(phase);
  record.done_bytes = tracker.done_bytes.load(std::memory_order_relaxed);
  record.total_bytes = tracker.total_bytes;
  record.done_files = tracker.done_files.load(std::memory_order_relaxed);
  record.total_files = tracker.total_files;
  record.current = std::string(current);
  tracker.sink(record);
}

}  // namespace valmorin
