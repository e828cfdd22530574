#include "common/wipe.h"

#include <openssl/crypto.h>

#include <atomic>

namespace valmorin {

namespace {

std::atomic<WipeObserver> wipe_observer{nullptr};

}  // namespace

void wipe_memory(void* block, std::size_t size) {
  if (block == nullptr || size == 0) return;
  OPENSSL_cleanse(block, size);
  if (auto observer = wipe_observer.load(std::memory_order_relaxed)) observer(static_cast<const char*>(block), size);
}

void set_wipe_observer(WipeObserver observer) { wipe_observer.store(observer); }

}  // namespace valmorin
