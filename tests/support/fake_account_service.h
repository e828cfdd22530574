#pragma once
// An account service inside the test process: HTTPS on 127.0.0.1 at an
// ephemeral port, with a certificate authority made for it, answers scripted
// per path and a log of every request.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace valmorin::test {

struct AccountAnswer {
  enum class Stall { none, before_head, in_body };
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Above zero: the body goes out chunked, in pieces of this many bytes.
  std::size_t chunk = 0;
  // in_body: the first `sent` bytes go out, then nothing until the service ends.
  Stall stall = Stall::none;
  std::size_t sent = 0;
  std::string location;  // a Location header, for a redirect
  // Above zero: padding header lines of at least this many bytes in all.
  std::size_t head_padding = 0;
  // Not empty: the body goes out as one chunk and the last chunk, then this
  // trailer line over and over until the client closes or the service ends.
  std::string endless_trailer;
};

struct AccountRequestLog {
  std::string path;  // under the base, "auth/authenticate"...
  std::string body;  // as sent
  std::vector<std::pair<std::string, std::string>> form;  // decoded, in order
  std::string accept;
  std::string content_type;
  bool has_authorization = false;
  bool has_user_agent = false;
  bool has_accept_encoding = false;
};

class FakeAccountService {
 public:
  FakeAccountService();
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  // "https://127.0.0.1:<port>/api".
  std::string base() const;
  // The PEM file of the authority that signed the service's certificate.
  std::string trust_anchor_file() const;

  // Every request to `path` gets this answer; a path without one gets 404
  // with a JSON body.
  void answer(const std::string& path, AccountAnswer answer);
  // The next request to `path` gets this answer, before any fixed one.
  void answer_next(const std::string& path, AccountAnswer answer);

  // Bytes of endless trailer lines that left so far; the service gives up
  // by itself after 256 MiB, so a client that never stops cannot hang a test.
  std::size_t trailer_bytes_sent() const;

  std::vector<AccountRequestLog> requests() const;
  std::vector<std::string> paths() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A JSON answer with status 200.
AccountAnswer json_answer(std::string body, int status = 200);

}  // namespace valmorin::test
