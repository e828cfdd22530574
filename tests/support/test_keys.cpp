/*
 * Wraps one OpenSSL Ed25519 key for tests, made fresh or read from a PEM private key file. It
 * gives the raw public key and signatures, each also as Base64 text. OpenSSL failures mark the
 * running test failed and give empty results rather than throwing.
 */
#include "support/test_keys.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <memory>

#include "common/base64.h"
#include "platform/files.h"

namespace valmorin::test {

namespace {

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;

}  // namespace

TestKeys TestKeys::generate() {
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  // A failed keygen still returns an object holding a null key; public_key and sign check for it
  // and fail the test.
  if (!key) ADD_FAILURE() << "EVP_PKEY_Q_keygen(ED25519) failed";
  return TestKeys(std::move(key));
}

Result<TestKeys> TestKeys::from_pem_file(const std::filesystem::path& path) {
  auto pem = platform::read_whole_file(path);
  if (!pem) return fail(path.string() + ": " + pem.error());
  // BIO_new_mem_buf reads the file's bytes where they are, so pem must outlive bio, which it does
  // within this function.
  BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  EvpPkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // Any other key type in a valid PEM is refused, so sign can expect a 64-byte Ed25519 signature.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return fail(path.string() + ": not an Ed25519 private key");
  }
  return TestKeys(std::move(key));
}

std::vector<unsigned char> TestKeys::public_key() const {
  std::vector<unsigned char> raw(32);
  std::size_t size = raw.size();
  if (!key_ || EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size) != 1 || size != 32) {
    ADD_FAILURE() << "EVP_PKEY_get_raw_public_key failed";
    return {};
  }
  return raw;
}

std::string TestKeys::public_key_text() const { return base64_encode(public_key()); }

std::vector<unsigned char> TestKeys::sign(std::string_view bytes) const {
  std::vector<unsigned char> signature(64);
  std::size_t size = signature.size();
  EvpMdCtxPtr md(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, hence the null md type, and signs the whole message in one
  // EVP_DigestSign call rather than through updates.
  if (!key_ || !md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(md.get(), signature.data(), &size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      size != 64) {
    ADD_FAILURE() << "Ed25519 signing failed";
    return {};
  }
  return signature;
}

std::string TestKeys::signature_text(std::string_view bytes) const {
  return base64_encode(sign(bytes));
}

}  // namespace valmorin::test
