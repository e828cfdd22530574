// valmorin-demo-account --trust-folder DIR [--port N] [--password TEXT] [--token-prefix TEXT]
// Serves the demo account on https://127.0.0.1:N/api (N 48443 unless given;
// 0 picks a free port) with a certificate signed by the authority kept in
// DIR, prints the address and serves until it is stopped. --password replaces
// the demo password, --token-prefix starts every access token it hands out
// (and has each printed as it is handed out).
#include <httplib.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "demo_account_service.h"
#include "common/openssl_handles.h"
#include "loopback_certificates.h"
#include "loopback_listener.h"

namespace {

int usage() {
  std::fputs("usage: valmorin-demo-account --trust-folder DIR [--port N] [--password TEXT] [--token-prefix TEXT]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  int port = 48443;
  valmorin::demo::DemoAccountSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--trust-folder") {
      folder = argv[i + 1];
    } else if (option == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (option == "--password") {
      settings.password = argv[i + 1];
    } else if (option == "--token-prefix") {
      settings.token_prefix = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (folder.empty() || port < 0 || port > 65535) return usage();

  auto certificates = valmorin::loopback_tls::certificates_from_folder(folder);
  if (!certificates) {
    std::fprintf(stderr, "valmorin-demo-account: %s\n", certificates.error().c_str());
    return 1;
  }
  std::unique_ptr<BIO, valmorin::OpenSslDeleter<BIO_free>> cert_bio(BIO_new_mem_buf(certificates->server_certificate_pem.c_str(), -1));
  std::unique_ptr<BIO, valmorin::OpenSslDeleter<BIO_free>> key_bio(BIO_new_mem_buf(certificates->server_key_pem.c_str(), -1));
  std::unique_ptr<X509, valmorin::OpenSslDeleter<X509_free>> cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, valmorin::OpenSslDeleter<EVP_PKEY_free>> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  httplib::SSLServer server(cert.get(), key.get());
  if (!server.is_valid()) {
    std::fputs("valmorin-demo-account: the TLS server could not be set up\n", stderr);
    return 1;
  }
  valmorin::demo::add_demo_account_routes(server, std::move(settings));
  const int bound = valmorin::publish::bind_loopback(server, static_cast<std::uint16_t>(port));
  if (bound < 0) {
    std::fprintf(stderr, "valmorin-demo-account: port %d is taken on 127.0.0.1\n", port);
    return 1;
  }
  std::printf("Demo account service: https://127.0.0.1:%d/api\n", bound);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
