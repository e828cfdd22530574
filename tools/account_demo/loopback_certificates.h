#pragma once
// TLS for services on loopback: a certificate authority of our own and a
// server certificate for 127.0.0.1 and localhost signed by it. Made with
// OpenSSL when a demo or a test starts; no key is ever committed.
#include <filesystem>
#include <string>

#include "common/result.h"

namespace valmorin::loopback_tls {

struct Certificates {
  std::string authority_pem;  // what a client trusts
  std::string server_certificate_pem;
  std::string server_key_pem;
};

// A new authority, used for one server only.
Result<Certificates> make_certificates();

// The authority kept in `folder` (authority.pem, authority-key.pem, made on
// first use, the key readable by its owner only) and a new server
// certificate signed by it, so a client configured with authority.pem keeps
// trusting the service from one start to the next.
Result<Certificates> certificates_from_folder(const std::filesystem::path& folder);

}  // namespace valmorin::loopback_tls
