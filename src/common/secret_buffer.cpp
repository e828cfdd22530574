/*
 * Keeps a secret's bytes in one heap block that is wiped over its whole capacity before it is
 * released. Growing copies into a larger block and wipes the old one. Clearing, destruction and
 * move assignment all go through wipe_and_release. After each memcpy of secret bytes the vector
 * registers are zeroed, because the copy may pass the bytes through them.
 */
#include "common/secret_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/wipe.h"

namespace valmorin {

namespace {

// The full capacity is wiped, not just size, because capacity is the allocation's real length.
void wipe_and_release(std::unique_ptr<char[]>& block, std::size_t capacity) {
  if (!block) return;
  wipe_memory(block.get(), capacity);
  block.reset();
}

}  // namespace

SecretBuffer::SecretBuffer(std::string_view text) { append(text); }

SecretBuffer::~SecretBuffer() { clear(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  // Without this guard a self-move would wipe and free its own block before taking it back.
  if (this != &other) {
    clear();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto larger = std::make_unique<char[]>(capacity);
  if (size_ > 0) {
    std::memcpy(larger.get(), data_.get(), size_);
    clear_vector_registers();
  }
  wipe_and_release(data_, capacity_);
  data_ = std::move(larger);
  capacity_ = capacity;
}

void SecretBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // size_ never exceeds capacity_, so the subtraction cannot wrap. Growth at least doubles: with
  // size 10 and capacity 16, appending 10 bytes reserves max(20, 32) = 32; from empty it reserves
  // exactly the bytes' size.
  if (bytes.size() > capacity_ - size_) reserve(std::max(size_ + bytes.size(), capacity_ * 2));
  std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
  clear_vector_registers();
  size_ += bytes.size();
}

void SecretBuffer::clear() {
  wipe_and_release(data_, capacity_);
  size_ = 0;
  capacity_ = 0;
}

}  // namespace valmorin
