#include "signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <array>
#include <memory>

#include "common/base64.h"
#include "platform/owner_only_file.h"

namespace valmorin::publish {

namespace {

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;

// OpenSSL's own text for the last failure, and its queue emptied.
std::string openssl_failure(std::string_view what) {
  std::string text(what);
  unsigned long code = ERR_get_error();
  if (code != 0) {
    std::array<char, 256> buffer{};
    ERR_error_string_n(code, buffer.data(), buffer.size());
    text += ": ";
    text += buffer.data();
  }
  ERR_clear_error();
  return text;
}

}  // namespace

Result<SigningKey> SigningKey::generate() {
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return fail(openssl_failure("cannot make an Ed25519 key"));
  return SigningKey(std::move(key));
}

Result<SigningKey> SigningKey::load(const std::filesystem::path& pem_file) {
  BioPtr bio(BIO_new_file(pem_file.c_str(), "r"));
  if (!bio) return fail(openssl_failure("cannot open " + pem_file.string()));
  EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return fail(openssl_failure(pem_file.string() + " holds no readable private key"));
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return fail(pem_file.string() + " is not an Ed25519 key");
  return SigningKey(std::move(key));
}

Result<void> SigningKey::save_new(const std::filesystem::path& pem_file) const {
  // Secure memory, cleared when freed.
  BioPtr bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return fail(openssl_failure("cannot write the key"));
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  if (size <= 0 || data == nullptr) return fail(openssl_failure("cannot write the key"));
  auto written = platform::write_new_owner_only_file(pem_file, std::string_view(data, static_cast<std::size_t>(size)));
  if (!written) return fail(pem_file.string() + ": " + written.error());
  return {};
}

Result<std::string> SigningKey::public_key_text() const {
  std::array<unsigned char, 32> raw{};
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size) != 1 || size != raw.size()) {
    return fail(openssl_failure("cannot read the public key"));
  }
  return base64_encode(raw);
}

Result<std::string> SigningKey::signature_text(std::string_view bytes) const {
  std::array<unsigned char, 64> signature{};
  std::size_t size = signature.size();
  EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1 ||
      size != signature.size()) {
    return fail(openssl_failure("cannot sign"));
  }
  return base64_encode(signature);
}

}  // namespace valmorin::publish
