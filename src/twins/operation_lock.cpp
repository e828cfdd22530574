/*
 * A ticket lock: each lock() takes the next ticket and waits until serving_ reaches it. unlock
 * advances serving_ and wakes every waiter, so the holder of the next ticket goes on.
 */
#include "twins/operation_lock.h"

namespace valmorin {

void FairLock::lock() {
  std::unique_lock hold(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  ++waiting_;
  turn_.wait(hold, [&] { return serving_ == ticket; });
  --waiting_;
}

std::uint64_t FairLock::waiting() {
  std::lock_guard hold(mutex_);
  return waiting_;
}

void FairLock::unlock() {
  {
    std::lock_guard hold(mutex_);
    ++serving_;
  }
  // notify_all is used because only the waiter whose ticket matches may go on, and notify_one
  // could wake a different one.
  turn_.notify_all();
}

}  // namespace valmorin
