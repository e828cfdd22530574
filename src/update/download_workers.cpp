#include "update/download_workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "update/task_thread.h"
#include "update/update_addresses.h"

namespace valmorin {

namespace {

// The entries not yet taken, handed out in list order.
class DownloadQueue {
 public:
  DownloadQueue(const std::vector<const Entry*>& entries, const std::atomic<bool>& cancel)
      : entries_(entries), cancel_(cancel), failures_(entries.size()) {}

  // The index of the next entry, or none once all are taken or the run ends.
  std::optional<std::size_t> take() {
    std::lock_guard lock(mutex_);
    if (cancel_.load() || next_ >= entries_.size()) return std::nullopt;
    return next_++;
  }

  // Each index is taken by one worker only, so its slot needs no lock.
  void record_failure(std::size_t index, std::string text) { failures_[index] = std::move(text); }

  std::optional<std::string> first_failure() const {
    for (const auto& failure : failures_) {
      if (failure) return failure;
    }
    return std::nullopt;
  }

 private:
  const std::vector<const Entry*>& entries_;
  const std::atomic<bool>& cancel_;
  std::mutex mutex_;
  std::size_t next_ = 0;
  std::vector<std::optional<std::string>> failures_;
};

void work_through(DownloadQueue& queue, const DownloadContext& context, const std::vector<const Entry*>& downloads,
                  const TargetTable& targets, const std::string& base_url) {
  // Each worker keeps the folder of its last file: the next entries it takes
  // are mostly in the same one.
  platform::ParentFolders folders(targets.install_folder());
  while (const auto index = queue.take()) {
    const Entry& entry = *downloads[*index];
    try {
      auto done =
          download_entry(context, folders, content_address(base_url, entry.digest), entry, targets.at(entry.path));
      if (!done) queue.record_failure(*index, done.error());
    } catch (const std::exception& error) {
      context.cancel.store(true);
      queue.record_failure(*index, entry.path + " : " + abnormal_end(error.what()).text);
    }
  }
}

}  // namespace

std::optional<std::string> run_downloads(const DownloadContext& context, const std::vector<const Entry*>& downloads,
                                         const TargetTable& targets, const std::string& base_url) {
  DownloadQueue queue(downloads, context.cancel);
  std::vector<TaskThread<void>> workers;
  const std::size_t count = std::min(MAX_PARALLEL_DOWNLOADS, downloads.size());
  workers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    workers.emplace_back([&]() -> Result<void> {
      work_through(queue, context, downloads, targets, base_url);
      return {};
    });
    if (!workers.back().started()) {
      // The workers already running go on; the entry this one would have
      // taken carries the failure, and nothing further starts.
      const auto index = queue.take();
      context.cancel.store(true);
      const std::string cause = workers.back().wait().error();
      workers.pop_back();
      if (index) queue.record_failure(*index, downloads[*index]->path + " : " + cause);
      break;
    }
  }
  for (auto& worker : workers) (void)worker.wait();
  return queue.first_failure();
}

}  // namespace valmorin
