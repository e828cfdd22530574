#pragma once
// The update service's Ed25519 signing key, kept inside OpenSSL: its secret
// bytes never pass through a plain string of ours.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/openssl_handles.h"
#include "common/result.h"

namespace valmorin::publish {

class SigningKey {
 public:
  static Result<SigningKey> generate();
  // A PEM PKCS#8 Ed25519 private key file, as `openssl genpkey -algorithm
  // ed25519` writes it.
  static Result<SigningKey> load(const std::filesystem::path& pem_file);

  // Writes the key in that form to a new file that only its owner may read;
  // an existing file is never replaced.
  Result<void> save_new(const std::filesystem::path& pem_file) const;

  // The standard Base64 text of the 32-byte public key.
  Result<std::string> public_key_text() const;
  // The standard Base64 text of the 64-byte signature of the exact bytes.
  Result<std::string> signature_text(std::string_view bytes) const;

 private:
  explicit SigningKey(EvpPkeyPtr key) : key_(std::move(key)) {}
  EvpPkeyPtr key_;
};

}  // namespace valmorin::publish
