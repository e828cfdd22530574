#pragma once
// SHA-256 fed block by block, and the digest's text form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/openssl_handles.h"
#include "common/result.h"

namespace valmorin {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  static Result<Sha256> create();

  Result<void> update(const void* data, std::size_t size);
  // Ends this hash; the object is not fed again afterwards.
  Result<Sha256Digest> finish();

 private:
  explicit Sha256(EvpMdCtxPtr context) : context_(std::move(context)) {}
  EvpMdCtxPtr context_;
};

// 64 lowercase hexadecimal digits, two per byte, high half first.
std::string hex_lower(const Sha256Digest& digest);

}  // namespace valmorin
