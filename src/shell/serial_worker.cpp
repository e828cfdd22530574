/*
 * Posts append to a locked queue and count its items and bytes. One lazily started thread takes
 * the items in order, runs each outside the lock, then gives their counts back.
 */
#include "shell/serial_worker.h"

#include <utility>

namespace valmorin {

SerialWorker::~SerialWorker() {
  std::deque<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Swapped out so the unstarted work is destroyed at the end of the destructor, after the lock
    // is released.
    dropped.swap(queue_);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SerialWorker::post(std::function<void()> work, std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    if (items_taken_ < bounds_.most_items && bytes <= bounds_.most_bytes &&
        bytes_taken_ <= bounds_.most_bytes - bytes) {
      ++items_taken_;
      bytes_taken_ += bytes;
      queue_.push_back(Item{std::move(work), bytes});
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      wake_.notify_one();
      return true;
    }
  }
  work = nullptr;  // what it holds goes now, outside the lock
  return false;
}

void SerialWorker::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    item.work();
    item.work = nullptr;  // its bytes are let go before they are counted free
    std::lock_guard lock(mutex_);
    --items_taken_;
    bytes_taken_ -= item.bytes;
  }
}

}  // namespace valmorin
