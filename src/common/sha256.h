#pragma once
// SHA-256 fed block by block, and the digest's text form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace valmorin {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  static Result<Sha256> create();

  Result<void> update(const void* data, std::size_t size);
  // Ends this hash; the object is not fed again afterwards.
  Result<Sha256Digest> finish();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const;
  };
  explicit Sha256(std::unique_ptr<EVP_MD_CTX, Free> context) : context_(std::move(context)) {}
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

// 64 lowercase hexadecimal digits, two per byte, high half first.
std::string hex_lower(const Sha256Digest& digest);

}  // namespace valmorin
