#include "loopback_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/openssl_handles.h"
#include "platform/files.h"
#include "platform/owner_only_file.h"

namespace valmorin::loopback_tls {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, valmorin::OpenSslDeleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, valmorin::OpenSslDeleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, valmorin::OpenSslDeleter<BIO_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, valmorin::OpenSslDeleter<X509_EXTENSION_free>>;

Error openssl_failure(std::string_view what) { return fail("TLS de test : " + std::string(what)); }

KeyPtr new_key() { return KeyPtr(EVP_EC_gen("P-256")); }

// Builds the extension from its text form with issuer and subject set in the context, then appends
// it at the end (position -1); returns false when either step fails.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A certificate for `key`, named `common_name`, signed by the issuer (itself
// when none is given).
CertPtr new_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  // Version value 2 is X.509 v3, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a client whose clock is slightly behind still accepts it, until 365
  // days (31,536,000 seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  // With no issuer the certificate is self-signed: its issuer name is its own subject and it signs
  // with its own key.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  const bool authority = issuer == nullptr;
  bool ok = add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (authority) {
    ok = ok && add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always") &&
         add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
         add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Any failed extension or signature yields null rather than a partly built certificate.
  if (!ok || X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // Copies the bytes out, since data points inside the BIO, which the caller frees.
  return std::string(data, static_cast<std::size_t>(size));
}

std::string certificate_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return "";
  return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Written unencrypted, with no cipher and no passphrase.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return "";
  return bio_text(bio.get());
}

Result<Certificates> server_for(X509* authority, EVP_PKEY* authority_key) {
  KeyPtr key = new_key();
  if (!key) return openssl_failure("clé du serveur");
  // Serial 2, the authority taking 1. The server key is new on every call and is not written to
  // disk here.
  CertPtr cert = new_certificate(key.get(), "127.0.0.1", 2, authority, authority_key);
  if (!cert) return openssl_failure("certificat du serveur");
  return Certificates{certificate_pem(authority), certificate_pem(cert.get()), key_pem(key.get())};
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives empty text, which the PEM parse below then rejects.
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Result<Certificates> make_certificates() {
  KeyPtr key = new_key();
  if (!key) return openssl_failure("clé de l’autorité");
  CertPtr authority = new_certificate(key.get(), "Valmorin loopback authority", 1, nullptr, nullptr);
  if (!authority) return openssl_failure("certificat de l’autorité");
  // The authority key is freed on return; only its certificate leaves in the result.
  return server_for(authority.get(), key.get());
}

Result<Certificates> certificates_from_folder(const std::filesystem::path& folder) {
  const auto cert_path = folder / "authority.pem";
  const auto key_path = folder / "authority-key.pem";
  // If either file is missing, both are made again, replacing the one that was left.
  if (!std::filesystem::exists(cert_path) || !std::filesystem::exists(key_path)) {
    KeyPtr key = new_key();
    if (!key) return openssl_failure("clé de l’autorité");
    CertPtr authority = new_certificate(key.get(), "Valmorin loopback authority", 1, nullptr, nullptr);
    if (!authority) return openssl_failure("certificat de l’autorité");
    std::error_code ignored;
    // Errors here are ignored; a folder that could not be made surfaces as a failed write below.
    std::filesystem::create_directories(folder, ignored);
    // The key first and private, so that a published authority always has it.
    std::filesystem::remove(key_path, ignored);
    if (auto written = platform::write_new_owner_only_file(key_path, key_pem(key.get())); !written) {
      return std::move(written).take_error();
    }
    if (auto written = platform::replace_file_atomically(cert_path, certificate_pem(authority.get())); !written) {
      return std::move(written).take_error();
    }
  }
  // The buffers hold the texts in place: they must outlive the reads.
  const std::string cert_text = read_text(cert_path);
  const std::string key_text = read_text(key_path);
  BioPtr cert_bio(BIO_new_mem_buf(cert_text.c_str(), -1));
  BioPtr key_bio(BIO_new_mem_buf(key_text.c_str(), -1));
  CertPtr authority(cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr) : nullptr);
  KeyPtr key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // Only missing files are regenerated, so a present but unreadable or corrupt file ends in this
  // error, naming the folder.
  if (!authority || !key) return openssl_failure("autorité illisible dans " + folder.string());
  return server_for(authority.get(), key.get());
}

}  // namespace valmorin::loopback_tls
