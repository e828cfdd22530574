#include "account/account_request.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>

#include "account/account_texts.h"
#include "common/curl_global.h"
#include "common/http_client.h"
#include "common/json_generic.h"
#include "common/secret_buffer.h"

namespace valmorin {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

Error failure(std::string_view text) { return fail(std::string(text)); }

// What the callbacks learn during one exchange.
struct Exchange {
  long head_status = 0;      // of the head being received
  bool head_complete = false;  // the final (non-1xx) head has arrived
  long status = 0;
  bool expired = false;
  bool too_large = false;
  AnswerHeaderBudget header_budget;
  bool header_overflow = false;
  SecretBuffer body;  // a sign-in answer carries the access token
};

// The TLS layer decrypts an answer in a buffer of its own and keeps the
// plaintext there until the next record: with this option it wipes it as soon
// as libcurl has it, and when the connection is released.
CURLcode wipe_tls_plaintext(CURL*, void* ssl_context, void*) {
  SSL_CTX_set_options(static_cast<SSL_CTX*>(ssl_context), SSL_OP_CLEANSE_PLAINTEXT);
  return CURLE_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (!exchange.header_budget.take(line.size())) {
    exchange.header_overflow = true;
    return 0;
  }
  if (line.starts_with("HTTP/")) {
    exchange.head_status = 0;
    const auto space = line.find(' ');
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
         i < line.size() && line[i] >= '0' && line[i] <= '9' && exchange.head_status < 1000; ++i) {
      exchange.head_status = exchange.head_status * 10 + (line[i] - '0');
    }
  } else if ((line == "\r\n" || line == "\n") && exchange.head_status >= 200) {
    exchange.head_complete = true;
    exchange.status = exchange.head_status;
    // An expired session is known from the head; its body is never read.
    if (exchange.status == 401) {
      exchange.expired = true;
      return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  if (bytes > ACCOUNT_RESPONSE_LIMIT - exchange.body.size()) {
    exchange.too_large = true;
    return 0;
  }
  exchange.body.append(std::string_view(data, bytes));
  return bytes;
}

Error refusal(long status, const WipingJson& answer) {
  if (answer.is_object()) {
    const auto reason = answer.find("reason");
    if (reason != answer.end() && reason->is_string()) {
      const auto& code = reason->get_ref<const WipingString&>();
      if (code == "2fa" || code == "invalid_2fa") return failure(account_text::SECOND_FACTOR);
      if (code == "invalid_credentials") return failure(account_text::BAD_CREDENTIALS);
      if (code == "user_banned") return failure(account_text::BANNED);
    }
  }
  return failure(status == 429 ? account_text::TOO_MANY : account_text::SERVICE_DOWN);
}

}  // namespace

std::optional<WipingJson> parse_account_answer(std::string_view body) {
  // The shared reader: its buffers wipe themselves, as the token's must.
  auto value = read_wiping_json(body);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<WipingJson> account_request(const AccountServiceSettings& service, std::string_view path,
                                       std::span<const FormPair> form) {
  std::unique_ptr<CURL, EasyDeleter> handle(curl_ready() ? curl_easy_init() : nullptr);
  if (!handle) return failure(account_text::CLIENT_UNAVAILABLE);
  auto base = resolve_account_base(service.base);
  if (!base) return std::move(base).take_error();

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  const std::string address = *base + "/" + std::string(path);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return failure(account_text::UNREACHABLE);
  }

  curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
  if (list != nullptr) list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded");
  // No "Expect: 100-continue" wait before a long body.
  if (list != nullptr) list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(list);
  if (!headers) return failure(account_text::CLIENT_UNAVAILABLE);

  // libcurl reads the body from the wiping buffer in place, but it copies a
  // small one into its own send buffer with the request's head: its memory
  // functions (platform/curl_memory.h) wipe that copy when it is released.
  const SecretBuffer body = encode_form(form);
  Exchange exchange;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(service.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!service.trust_anchor_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, service.trust_anchor_file.c_str());
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, wipe_tls_plaintext);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  const CURLcode code = curl_easy_perform(h);

  if (exchange.expired) return failure(account_text::SESSION_EXPIRED);
  if (exchange.too_large) return failure(account_text::TOO_LARGE);
  if (exchange.header_overflow) return failure(account_text::INVALID_ANSWER);
  if (!exchange.head_complete) return failure(account_text::UNREACHABLE);
  if (code != CURLE_OK) return failure(account_text::INVALID_ANSWER);
  auto answer = parse_account_answer(exchange.body.view());
  if (!answer) return failure(account_text::INVALID_ANSWER);
  if (exchange.status >= 200 && exchange.status <= 299) return std::move(*answer);
  return refusal(exchange.status, *answer);
}

}  // namespace valmorin
