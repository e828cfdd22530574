#pragma once
// What the heap is given back while a test watches: every block released
// through operator delete (the standard containers, the wiping allocator and
// the wiping buffers all allocate through operator new) is searched, just
// before it is freed, for each 16-byte piece of a secret. A block that still
// holds one was released unwiped. The program that uses this replaces the
// global operator new and delete (freed_block_watch.cpp); one watch at a
// time, and blocks may be released on any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace valmorin::test {

class FreedBlockWatch {
 public:
  static constexpr std::size_t PIECE = 16;

  // Watches for every PIECE-byte piece of `secret` (at every offset), which
  // must be at least that long.
  explicit FreedBlockWatch(std::string_view secret);
  ~FreedBlockWatch();
  FreedBlockWatch(const FreedBlockWatch&) = delete;
  FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;

  // One line per freed block that held pieces: its size and the range of the
  // secret's bytes found in it. Empty when every block was clean.
  std::vector<std::string> unwiped_blocks() const;
  // How many blocks were released while watching (a watch that saw none
  // proves nothing).
  std::size_t released() const;
};

}  // namespace valmorin::test
