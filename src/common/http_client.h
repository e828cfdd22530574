#pragma once
// The HTTP client: GET over http and https through libcurl, one configuration
// per use. Each request has an easy handle of its own; connections are kept
// and reused across the requests of one client, and one client may serve
// several threads at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace valmorin {

// A failure of the client: its own text, then the texts of its causes,
// outermost first.
struct HttpError {
  std::string text;
  std::vector<std::string> causes;
};

// The slowest transfer worth waiting for: a request ends once fewer than
// `bytes_per_second` a second arrived over `window` (whole seconds), and a
// connection must be made within `window`. For transfers whose length a total
// time cannot bound: a slow but steady link goes on, a drip does not.
struct MinimumRate {
  std::uint32_t bytes_per_second = 0;
  std::chrono::seconds window{0};  // zero: no such limit

  bool operator==(const MinimumRate&) const = default;
};

struct HttpClientSettings {
  // From the start of the connection until the body has been read, redirects
  // included; zero sets no limit.
  std::chrono::milliseconds total_timeout{30'000};
  MinimumRate minimum_rate;
  // Empty: no User-Agent header is sent.
  std::string user_agent;
  // Redirects are followed, at most 10 in a row; false follows none.
  bool follow_redirects = true;
};

// How one GET ended.
struct HttpGetResult {
  enum class Outcome {
    completed,    // a status from 200 to 299 and its whole body
    no_response,  // not sent, or no response: address, connection, TLS, time-out,
                  // a head that libcurl refuses or that never ends
    bad_status,   // a final status outside 200-299; its body is not read
    body_failed,  // the body could not be read completely
  };
  Outcome outcome = Outcome::no_response;
  long status = 0;
  HttpError error;   // for no_response and body_failed
  std::string body;  // filled by HttpClient::get_bytes only
};

// The most bytes of head and trailer lines one answer may carry: far above
// what any service sends, so that a head or trailer without end cannot hold
// a request or grow its memory. Each answer of a redirect has its own; a
// head of an interim (1xx) answer counts with the answer that follows it.
inline constexpr std::size_t MAX_ANSWER_HEADER_BYTES = 64 * 1024;

// The failure of an answer whose head and trailer lines pass that bound.
std::string header_overflow_text();

// The cause given when the connection closes before the answer's head ended:
// such an answer counts as none, after "Transferred a partial file".
std::string head_cut_text();

// Counts the head and trailer lines of one answer against the bound.
class AnswerHeaderBudget {
 public:
  // False once the lines taken so far pass the bound.
  bool take(std::size_t line_bytes) {
    used_ += line_bytes;
    return used_ <= MAX_ANSWER_HEADER_BYTES;
  }
  void next_answer() { used_ = 0; }

 private:
  std::size_t used_ = 0;
};

// What a body handler answers for each piece of a 2xx body.
struct BodyAnswer {
  enum class Kind {
    more,     // go on
    enough,   // nothing after this piece is needed: the body counts as complete
    refused,  // stop; `refusal` becomes the body failure
  };
  Kind kind = Kind::more;
  std::string refusal;

  static BodyAnswer more() { return {}; }
  static BodyAnswer enough() { return {Kind::enough, {}}; }
  static BodyAnswer refuse(std::string text) { return {Kind::refused, std::move(text)}; }
};

// Receives a 2xx body piece by piece. A handler that has enough before the
// body's end ends the transfer there, and its connection is closed rather
// than kept: the rest of the body is never read, however long it is.
using HttpBodyHandler = std::function<BodyAnswer(std::string_view chunk)>;

// The error's text, then " : " and each cause's text, outermost first.
std::string error_chain_text(const HttpError& error);

class HttpClient {
 public:
  // Fails with the client's description when it cannot be set up.
  static Result<HttpClient> create(HttpClientSettings settings);

  // Streams the body of a 2xx answer to `on_body`.
  HttpGetResult get(const std::string& url, const HttpBodyHandler& on_body) const;

  // Reads the whole body into the result; a body longer than `max_body` bytes
  // is a body failure, so a hostile server cannot exhaust memory.
  HttpGetResult get_bytes(const std::string& url, std::size_t max_body) const;

  const HttpClientSettings& settings() const;

  struct Pool;

 private:
  explicit HttpClient(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<Pool> pool_;
};

}  // namespace valmorin
