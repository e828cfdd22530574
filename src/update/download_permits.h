#pragma once
// At most twelve downloads at once: each holds a permit from before it starts
// until it ends.
#include <cstddef>
#include <semaphore>

namespace valmorin {

inline constexpr std::ptrdiff_t MAX_PARALLEL_DOWNLOADS = 12;

using DownloadPermits = std::counting_semaphore<MAX_PARALLEL_DOWNLOADS>;

// One permit taken from the pool; given back when destroyed.
class DownloadPermit {
 public:
  // Waits while every permit is held.
  explicit DownloadPermit(DownloadPermits& permits) : permits_(&permits) { permits_->acquire(); }
  DownloadPermit(DownloadPermit&& other) noexcept : permits_(other.permits_) { other.permits_ = nullptr; }
  DownloadPermit& operator=(DownloadPermit&&) = delete;
  DownloadPermit(const DownloadPermit&) = delete;
  DownloadPermit& operator=(const DownloadPermit&) = delete;
  ~DownloadPermit() {
    if (permits_ != nullptr) permits_->release();
  }

 private:
  DownloadPermits* permits_;
};

}  // namespace valmorin
