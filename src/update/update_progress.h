#pragma once
// Progress of an update run: the records, where they go, and the counters of
// the download phase with their spacing rule.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace valmorin {

inline constexpr std::chrono::milliseconds PROGRESS_MIN_INTERVAL_MS{120};

struct UpdateProgress {
  std::string phase;  // "manifest", "scan", "download" or "done"
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t done_files = 0;
  std::uint64_t total_files = 0;
  std::string current;  // the list path of the file just handled, or empty
};

// Receives every record of a run. It is called from the run's thread, the
// scan's thread and the download threads at once, so it must be safe to call
// from any thread; each caller waits until it returns.
using ProgressSink = std::function<void(const UpdateProgress&)>;

// The sink of the windowless modes.
void discard_progress(const UpdateProgress&);

// One compact JSON object, keys in declaration order.
std::string progress_json(const UpdateProgress& progress);

// Where the spacing rule reads the time; tests pass their own.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point steady_now();

// The counters of one run's download phase, shared by the run and its
// download threads.
struct ProgressTracker {
  ProgressTracker(ProgressSink sink, std::uint64_t total_bytes, std::uint64_t total_files,
                  ProgressClock clock = steady_now);

  const ProgressSink sink;
  const std::uint64_t total_bytes;
  const std::uint64_t total_files;
  std::atomic<std::uint64_t> done_bytes{0};
  std::atomic<std::uint64_t> done_files{0};
  const ProgressClock clock;

  std::mutex last_emit_mutex;
  std::chrono::steady_clock::time_point last_emit;  // guarded by last_emit_mutex
};

// Hands the sink a record built from the tracker's counters. Unless `force`
// is set, the record is dropped when the previous unforced record went out
// less than 120 ms earlier (or the tracker is younger than that).
void emit_progress(ProgressTracker& tracker, std::string_view phase, std::string_view current, bool force);

}  // namespace valmorin
