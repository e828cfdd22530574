#pragma once
// While it lives, no file of the test process can grow past a size: a write
// beyond it fails with "File too large", as a write to a full disk fails.
// The signal the system sends on such a write is ignored meanwhile.
#include <cstdint>

namespace valmorin::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t previous_ = 0;
  void (*previous_handler_)(int) = nullptr;
};

}  // namespace valmorin::test
