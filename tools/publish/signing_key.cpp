#include "signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "common/base64.h"
#include "platform/os_error.h"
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

// The system's error code that a failed file access left in OpenSSL's queue,
// if any; the queue is emptied.
std::optional<int> system_error_in_queue() {
  std::optional<int> found;
  while (unsigned long code = ERR_get_error()) {
    if (!found && ERR_GET_LIB(code) == ERR_LIB_SYS) found = ERR_GET_REASON(code);
  }
  return found;
}

}  // namespace

Result<SigningKey> SigningKey::generate() {
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return fail(openssl_failure("cannot make an Ed25519 key"));
  return SigningKey(std::move(key));
}

Result<SigningKey> SigningKey::load(const std::filesystem::path& pem_file) {
  const std::string name = pem_file.string();
  // OpenSSL opens a folder and then reports only that it found no key in it.
  std::error_code error;
  if (std::filesystem::is_directory(pem_file, error)) {
    return fail("cannot read the key file " + name + ": " + platform::os_error_text(EISDIR));
  }
  BioPtr bio(BIO_new_file(pem_file.c_str(), "r"));
  EvpPkeyPtr key;
  if (bio) key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    // A file that cannot be opened or read (missing, no right to read it)
    // leaves the system's error in OpenSSL's queue; any other failure means
    // the bytes are not a private key.
    std::optional<int> system_error = system_error_in_queue();
    if (system_error) return fail("cannot read the key file " + name + ": " + platform::os_error_text(*system_error));
    return fail("the key file " + name + " holds no private key in PEM form (valmorin-publish keygen writes one)");
  }
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    const char* type = EVP_PKEY_get0_type_name(key.get());
    return fail("the key file " + name + " holds a key of type " + (type != nullptr ? type : "unknown") +
                ", not an Ed25519 key (valmorin-publish keygen makes one)");
  }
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
  if (!written) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(pem_file, error))) {
      return fail("the key file " + pem_file.string() + " already exists; keygen never replaces a key");
    }
    return fail("cannot write the key file " + pem_file.string() + ": " + written.error());
  }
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
