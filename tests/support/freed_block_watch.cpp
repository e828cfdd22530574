/*
 * Replaces the global operator new and delete with versions built on malloc and free. While a
 * FreedBlockWatch lives, every block given to any of the delete overloads is searched, just before
 * it is freed, for each 16-byte piece of a secret. The constructor copies the secret into fixed
 * storage and resets the counters. Each scan stores its hits in a fixed array, and unwiped_blocks
 * turns them into lines afterwards. All of this state lives at namespace level, so only one watch
 * can work at a time.
 */
#include "support/freed_block_watch.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace valmorin::test {

namespace {

// Fixed storage: the scan runs inside operator delete and must not allocate.
constexpr std::size_t MAX_SECRET = 4096;
// Hits beyond this count still raise record_count but are not stored, so unwiped_blocks reports at
// most 64.
constexpr std::size_t MAX_RECORDS = 64;

struct Record {
  std::size_t size;
  std::size_t first;  // the secret's bytes [first, last) were found
  std::size_t last;
};

char secret[MAX_SECRET];
std::size_t secret_size = 0;
std::atomic<bool> watching{false};
std::atomic<std::size_t> released_count{0};
std::atomic<std::size_t> record_count{0};
Record records[MAX_RECORDS];
// Set during a scan, so that a delete reached from inside the scan on the same thread frees its
// block without scanning it again.
thread_local bool scanning = false;

void scan(const void* block) {
  // The usable size can exceed the size that was asked for, so the search also covers slack bytes
  // past what the block's owner wrote.
  const std::size_t size = malloc_usable_size(const_cast<void*>(block));
  released_count.fetch_add(1, std::memory_order_relaxed);
  if (size < FreedBlockWatch::PIECE) return;
  // first starts past every offset and last starts at zero, so last == 0 after the loop means no
  // piece was found.
  std::size_t first = secret_size;
  std::size_t last = 0;
  // Tries a piece at every offset. A 20-byte secret has pieces at offsets 0 to 4; if the pieces at
  // 2 and 4 are found, the record gets first 2 and last 20.
  for (std::size_t at = 0; at + FreedBlockWatch::PIECE <= secret_size; ++at) {
    if (memmem(block, size, secret + at, FreedBlockWatch::PIECE) != nullptr) {
      first = std::min(first, at);
      last = std::max(last, at + FreedBlockWatch::PIECE);
    }
  }
  if (last == 0) return;
  // fetch_add gives each concurrent scan its own slot.
  const std::size_t index = record_count.fetch_add(1);
  if (index < MAX_RECORDS) records[index] = {size, first, last};
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  if (watching.load(std::memory_order_acquire) && !scanning) {
    scanning = true;
    scan(block);
    scanning = false;
  }
  std::free(block);
}

void* allocate(std::size_t size) {
  // malloc(0) may return null, which the loop would take for a failure; asking for one byte avoids
  // that.
  if (size == 0) size = 1;
  // Calls the new handler and retries until malloc succeeds, and throws bad_alloc once no handler
  // is set.
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

FreedBlockWatch::FreedBlockWatch(std::string_view text) {
  // A secret longer than 4096 bytes is cut to that length.
  secret_size = std::min(text.size(), MAX_SECRET);
  std::memcpy(secret, text.data(), secret_size);
  released_count = 0;
  record_count = 0;
  // This release store comes after the secret and the counters are set; it pairs with the acquire
  // load in release.
  watching.store(true, std::memory_order_release);
}

FreedBlockWatch::~FreedBlockWatch() {
  watching.store(false, std::memory_order_release);
  // Wipes the stored copy so the secret does not stay in the process.
  std::memset(secret, 0, sizeof secret);
}

std::vector<std::string> FreedBlockWatch::unwiped_blocks() const {
  std::vector<std::string> lines;
  const std::size_t count = std::min(record_count.load(), MAX_RECORDS);
  for (std::size_t i = 0; i < count; ++i) {
    // last is exclusive, so last - 1 is the final byte found, as in "held bytes 2 to 19".
    lines.push_back("a block of " + std::to_string(records[i].size) + " bytes held bytes " +
                    std::to_string(records[i].first) + " to " + std::to_string(records[i].last - 1) +
                    " of the secret");
  }
  return lines;
}

std::size_t FreedBlockWatch::released() const { return released_count.load(); }

}  // namespace valmorin::test

// The program's own operator new and delete, through malloc and free, so that
// every block is seen before it is freed.
void* operator new(std::size_t size) { return valmorin::test::allocate(size); }
void* operator new[](std::size_t size) { return valmorin::test::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return valmorin::test::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return valmorin::test::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { valmorin::test::release(block); }
void operator delete[](void* block) noexcept { valmorin::test::release(block); }
void operator delete(void* block, std::size_t) noexcept { valmorin::test::release(block); }
void operator delete[](void* block, std::size_t) noexcept { valmorin::test::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { valmorin::test::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { valmorin::test::release(block); }
