#pragma once
// JSON values that may hold a secret (a page command's password, an account
// answer's access token): every block they allocate, the parser's own text
// buffer and each string's growth included, is wiped before it is released,
// so neither a copy nor a freed leftover of a secret stays in the heap.
// A short text kept inside its string's own object (at most 15 bytes) lives
// in the value's node, which is wiped as well.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/wipe.h"

namespace valmorin {

template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    wipe_memory(block, count * sizeof(T));
    std::allocator<T>().deallocate(block, count);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

using WipingJson = nlohmann::basic_json<std::map, std::vector, WipingString, bool, std::int64_t, std::uint64_t, double,
                                        WipingAllocator>;

// Overwrites a string value's bytes (its whole capacity) in place and leaves
// it empty, its block released; nothing when the value is not a string.
void wipe_json_string(WipingJson& value);

}  // namespace valmorin
