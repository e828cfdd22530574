#pragma once
// A lock that serves its waiters in the order in which they asked, held by a
// twin operation for its whole run, waits included.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace valmorin {

class FairLock {
 public:
  void lock();
  void unlock();
  // How many wait for their turn now.
  std::uint64_t waiting();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::uint64_t waiting_ = 0;
};

// Holds the lock, and a share of it, until destroyed.
class FairLockGuard {
 public:
  explicit FairLockGuard(std::shared_ptr<FairLock> lock) : lock_(std::move(lock)) { lock_->lock(); }
  FairLockGuard(FairLockGuard&&) noexcept = default;
  FairLockGuard& operator=(FairLockGuard&&) = delete;
  FairLockGuard(const FairLockGuard&) = delete;
  FairLockGuard& operator=(const FairLockGuard&) = delete;
  ~FairLockGuard() {
    if (lock_) lock_->unlock();
  }

 private:
  std::shared_ptr<FairLock> lock_;
};

}  // namespace valmorin
