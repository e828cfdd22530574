#pragma once
// Bytes of a secret (a password, an access token, a request body that holds
// one): overwritten with zeros, over the whole allocation, before the memory
// is released or reused. Move-only, and never turned into a std::string, so
// no unwiped copy is made behind its back.
#include <cstddef>
#include <memory>
#include <string_view>

namespace valmorin {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::string_view text);
  ~SecretBuffer();
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  // A copy in a wiping buffer of its own.
  SecretBuffer copy() const { return SecretBuffer(view()); }

  std::string_view view() const { return {data_.get(), size_}; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Room for `capacity` bytes in all; a move to a larger block wipes the old one.
  void reserve(std::size_t capacity);
  void append(std::string_view bytes);
  void append(char byte) { append(std::string_view(&byte, 1)); }
  // Wipes and releases the memory (set_wipe_observer of common/wipe.h sees it).
  void clear();

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace valmorin
