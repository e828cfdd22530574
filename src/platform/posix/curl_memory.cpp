#include "platform/curl_memory.h"

#include <curl/curl.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "common/wipe.h"

namespace valmorin::platform {

namespace wiping_heap {

void* allocate(std::size_t size) { return std::malloc(size); }

// A block from any malloc of the process is released correctly here, so a
// block that libcurl got elsewhere before its start does no harm.
void release(void* block) {
  if (block == nullptr) return;
  wipe_memory(block, malloc_usable_size(block));
  std::free(block);
}

// Never grown in place by the heap: the old block is wiped once its bytes
// have moved. A smaller size keeps the block as it is.
void* resize(void* block, std::size_t size) {
  if (block == nullptr) return allocate(size);
  const std::size_t held = malloc_usable_size(block);
  if (size <= held) return block;
  void* larger = std::malloc(size);
  if (larger == nullptr) return nullptr;
  std::memcpy(larger, block, held);
  release(block);
  return larger;
}

char* duplicate(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void* allocate_zeroed(std::size_t count, std::size_t size) { return std::calloc(count, size); }

}  // namespace wiping_heap

bool start_curl_with_wiping_memory() {
  static const bool started =
      curl_global_init_mem(CURL_GLOBAL_DEFAULT, wiping_heap::allocate, wiping_heap::release, wiping_heap::resize,
                           wiping_heap::duplicate, wiping_heap::allocate_zeroed) == CURLE_OK;
  return started;
}

}  // namespace valmorin::platform
