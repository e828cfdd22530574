#pragma once
// The blocks wiped while a test watches (the hook of common/wipe.h): each
// block's address, its size and whether every byte was zero when it was
// handed back. One watch at a time; wipes may come from any thread.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "common/wipe.h"

namespace valmorin::test {

struct WipedBlock {
  const void* block;
  std::size_t size;
  bool all_zero;
};

class WipeWatch {
 public:
  WipeWatch() {
    current() = this;
    set_wipe_observer(note);
  }
  ~WipeWatch() {
    set_wipe_observer(nullptr);
    current() = nullptr;
  }
  WipeWatch(const WipeWatch&) = delete;
  WipeWatch& operator=(const WipeWatch&) = delete;

  std::vector<WipedBlock> wiped() const {
    std::lock_guard lock(mutex_);
    return wiped_;
  }
  // The first wipe of that block, if there was one.
  std::optional<WipedBlock> of(const void* block) const {
    std::lock_guard lock(mutex_);
    for (const WipedBlock& w : wiped_) {
      if (w.block == block) return w;
    }
    return std::nullopt;
  }

 private:
  static WipeWatch*& current() {
    static WipeWatch* watch = nullptr;
    return watch;
  }
  static void note(const char* block, std::size_t size) {
    WipeWatch* watch = current();
    if (watch == nullptr) return;
    const bool zero = std::all_of(block, block + size, [](char c) { return c == 0; });
    std::lock_guard lock(watch->mutex_);
    watch->wiped_.push_back({block, size, zero});
  }

  mutable std::mutex mutex_;
  std::vector<WipedBlock> wiped_;
};

}  // namespace valmorin::test
