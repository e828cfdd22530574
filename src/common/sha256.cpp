/*
 * Wraps OpenSSL's EVP digest calls for SHA-256. create prepares a context, update feeds it any
 * number of times, and finish writes the 32-byte digest. Each OpenSSL failure becomes an Error
 * carrying OpenSSL's oldest queued message.
 */
#include "common/sha256.h"

#include <openssl/err.h>

namespace valmorin {

namespace {

// OpenSSL only fails here when it runs out of memory; say so with its text.
Error openssl_failure() {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error(); code != 0) ERR_error_string_n(code, text, sizeof text);
  // The queue is emptied so a stale entry cannot appear in a later, unrelated failure message.
  ERR_clear_error();
  return fail(std::string("SHA-256 : ") + text);
}

}  // namespace

Result<Sha256> Sha256::create() {
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return openssl_failure();
  return Sha256(std::move(context));
}

Result<void> Sha256::update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(context_.get(), data, size) != 1) return openssl_failure();
  return {};
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest;
  unsigned int size = 0;
  // Any length other than 32 bytes is treated as a failure too.
  if (EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1 || size != digest.size()) {
    return openssl_failure();
  }
  return digest;
}

std::string hex_lower(const Sha256Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    // High half first: the byte 0xA7 gives "a" then "7".
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

}  // namespace valmorin
