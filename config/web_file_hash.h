#pragma once
// The hash behind the built-in web file table. The build-time generator and
// the lookup share it, so a seed found by one selects the same slot in the other.
#include <cstdint>
#include <string_view>

namespace valmorin {

constexpr std::uint64_t web_file_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  // FNV alone leaves the low bits weak for short keys; one avalanche round fixes that.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Slot counts are powers of two, so the slot is the hash's low bits.
constexpr std::size_t web_file_slot(std::string_view key, std::uint64_t seed, std::size_t slot_count) {
  return static_cast<std::size_t>(web_file_hash(key, seed) & (slot_count - 1));
}

}  // namespace valmorin
