#pragma once
// Bytes that must not outlive their use (passwords): every byte the buffer
// ever held is overwritten with zeros before its memory is released, also
// when the buffer grows, is replaced or is destroyed.
#include <cstddef>
#include <memory>
#include <string_view>

namespace valmorin {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::string_view bytes);
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer();

  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }

  // Room for `capacity` bytes without moving them again.
  void reserve(std::size_t capacity);
  void append(std::string_view bytes);
  void push_back(char byte) { append(std::string_view(&byte, 1)); }
  // Wipes and releases everything held.
  void clear();

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace valmorin
