#pragma once
// Ed25519 key pairs made at test time, to sign what a fake update service
// serves and to check the launcher's verdicts.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/openssl_handles.h"
#include "common/result.h"

namespace valmorin::test {

class TestKeys {
 public:
  // A fresh key pair; a failure of OpenSSL fails the running test.
  static TestKeys generate();
  // The key pair of a PEM (PKCS#8) private key file, such as the development
  // build's signing key.
  static Result<TestKeys> from_pem_file(const std::filesystem::path& path);

  // The raw 32-byte public key and its standard Base64 text.
  std::vector<unsigned char> public_key() const;
  std::string public_key_text() const;

  // The 64-byte signature of the bytes and its standard Base64 text.
  std::vector<unsigned char> sign(std::string_view bytes) const;
  std::string signature_text(std::string_view bytes) const;

 private:
  explicit TestKeys(EvpPkeyPtr key) : key_(std::move(key)) {}
  EvpPkeyPtr key_;
};

}  // namespace valmorin::test
