#include "common/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "common/curl_global.h"

namespace valmorin {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

constexpr long MAX_REDIRECTS = 10;

bool is_success(long status) { return status >= 200 && status <= 299; }

// 300, 304, 305 and 306 carry no new address to go to, whatever they hold.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// What the callbacks learn while one transfer runs. The headers tell apart a
// failure before any answer from one while the body arrives.
struct Transfer {
  CURL* handle = nullptr;
  const HttpBodyHandler* on_body = nullptr;
  curl_off_t body_received = 0;
  bool had_enough = false;  // stopped before the body's end
  bool follow_redirects = true;
  long block_status = 0;
  bool block_has_location = false;
  bool final_headers = false;
  long final_status = 0;
  std::optional<std::string> handler_error;
  AnswerHeaderBudget header_budget;
  bool header_overflow = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (!t.header_budget.take(line.size())) {
    t.header_overflow = true;
    return 0;
  }
  if (line.starts_with("HTTP/")) {
    t.final_headers = false;
    t.block_has_location = false;
    t.block_status = 0;
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        t.block_status = t.block_status * 10 + (line[i] - '0');
        if (t.block_status > 999) break;
      }
    }
  } else if (starts_with_nocase(line, "location:")) {
    t.block_has_location = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
  } else if (line == "\r\n" || line == "\n") {
    const bool informational = t.block_status < 200;
    const bool redirect = is_followed_redirect(t.block_status) && t.block_has_location;
    if (!informational && t.follow_redirects && redirect) t.header_budget.next_answer();
    if (!informational && !(t.follow_redirects && redirect)) {
      t.final_headers = true;
      t.final_status = t.block_status;
      // libcurl would also follow another 3xx with a place: stop it here.
      if (t.follow_redirects && t.block_has_location && t.block_status >= 300 && t.block_status <= 399) return 0;
    }
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (!t.final_headers || !is_success(t.final_status)) return 0;  // never read a refused answer
  t.body_received += static_cast<curl_off_t>(size * count);
  BodyAnswer answer = (*t.on_body)(std::string_view(data, size * count));
  switch (answer.kind) {
    case BodyAnswer::Kind::more:
      return size * count;
    case BodyAnswer::Kind::refused:
      t.handler_error = std::move(answer.refusal);
      return 0;
    case BodyAnswer::Kind::enough:
      break;
  }
  // A body that ends here anyway completes as usual and keeps its connection.
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0 &&
      length == t.body_received) {
    return size * count;
  }
  t.had_enough = true;
  return 0;
}

HttpError curl_error(CURLcode code, const char* detail) {
  HttpError error{curl_easy_strerror(code), {}};
  if (detail != nullptr && *detail != '\0' && error.text != detail) error.causes.emplace_back(detail);
  return error;
}

HttpError head_cut_error() {
  return HttpError{curl_easy_strerror(CURLE_PARTIAL_FILE), {head_cut_text()}};
}

HttpGetResult no_response(HttpError error) {
  HttpGetResult result;
  result.outcome = HttpGetResult::Outcome::no_response;
  result.error = std::move(error);
  return result;
}

}  // namespace

std::string header_overflow_text() {
  return "réponse illisible : plus de " + std::to_string(MAX_ANSWER_HEADER_BYTES) + " octets d’en-têtes";
}

std::string head_cut_text() { return "réponse coupée avant la fin de son en-tête"; }

std::string error_chain_text(const HttpError& error) {
  std::string text = error.text;
  for (const std::string& cause : error.causes) text += " : " + cause;
  return text;
}

// An easy handle serves one request only: libcurl keeps parser state in it
// that curl_easy_reset does not clear, and some versions crash on the next
// answer when that state is left over. Connections (and resolved names) are
// kept across requests in share handles instead; libcurl does not support one
// connection cache used by several threads at once, so each share serves one
// transfer at a time, taken from the pool and given back after it.
struct HttpClient::Pool {
  HttpClientSettings settings;
  std::mutex mutex;
  std::vector<ShareHandle> idle;

  static ShareHandle make_share() {
    ShareHandle share(curl_share_init());
    if (!share) return share;
    if (curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
      share.reset();
    }
    return share;
  }

  ShareHandle take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        ShareHandle share = std::move(idle.back());
        idle.pop_back();
        return share;
      }
    }
    return make_share();
  }

  void give_back(ShareHandle share) {
    std::lock_guard lock(mutex);
    idle.push_back(std::move(share));
  }
};

Result<HttpClient> HttpClient::create(HttpClientSettings settings) {
  if (!curl_ready()) return fail("impossible d’initialiser le client HTTP");
  auto pool = std::make_shared<Pool>();
  pool->settings = std::move(settings);
  ShareHandle first = Pool::make_share();
  const EasyHandle first_request(curl_easy_init());  // only to learn that requests can be made
  if (!first || !first_request) return fail("impossible de créer le client HTTP");
  pool->idle.push_back(std::move(first));
  return HttpClient(std::move(pool));
}

const HttpClientSettings& HttpClient::settings() const { return pool_->settings; }

HttpGetResult HttpClient::get(const std::string& url, const HttpBodyHandler& on_body_chunk) const {
  UrlHandle parsed(curl_url());
  if (!parsed) return no_response(curl_error(CURLE_OUT_OF_MEMORY, nullptr));
  // No scheme guessing: an address without a scheme or host is refused.
  CURLUcode url_code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (url_code != CURLUE_OK) return no_response(curl_error(CURLE_URL_MALFORMAT, curl_url_strerror(url_code)));

  ShareHandle share = pool_->take();
  EasyHandle handle(curl_easy_init());
  if (!share || !handle) return no_response(curl_error(CURLE_FAILED_INIT, nullptr));
  CURL* h = handle.get();
  const HttpClientSettings& s = pool_->settings;

  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.handle = h;
  transfer.on_body = &on_body_chunk;
  transfer.follow_redirects = s.follow_redirects;

  curl_easy_setopt(h, CURLOPT_SHARE, share.get());
  curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(s.total_timeout.count()));
  if (s.minimum_rate.window.count() > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.minimum_rate.window.count()));
    // A limit of 0 bytes a second would never end anything.
    const long rate = std::max<long>(s.minimum_rate.bytes_per_second, 1);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, rate);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.minimum_rate.window.count()));
  }
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, s.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  // Bodies arrive as the service sends them: no encoding asked for or undone.
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!s.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(h);
  // The easy handle leaves the share before the share serves anyone else;
  // the failure's detail stays as the transfer left it.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  handle.reset();
  // A connection left inside a body must not serve another request: the
  // share goes with its connections.
  if (!transfer.had_enough && !transfer.header_overflow) pool_->give_back(std::move(share));

  HttpGetResult result;
  result.status = transfer.final_status;
  if (transfer.final_headers && !is_success(transfer.final_status)) {
    result.outcome = HttpGetResult::Outcome::bad_status;
  } else if (transfer.header_overflow) {
    result.outcome = HttpGetResult::Outcome::body_failed;
    result.error.text = header_overflow_text();
  } else if (!transfer.final_headers && code == CURLE_OK) {
    // libcurl takes a connection closed inside the head for a finished
    // answer: without its end there is no answer at all.
    result.outcome = HttpGetResult::Outcome::no_response;
    result.error = head_cut_error();
  } else if (code == CURLE_OK || transfer.had_enough) {
    result.outcome = HttpGetResult::Outcome::completed;
  } else if (transfer.handler_error) {
    result.outcome = HttpGetResult::Outcome::body_failed;
    result.error.text = std::move(*transfer.handler_error);
  } else if (transfer.final_headers) {
    result.outcome = HttpGetResult::Outcome::body_failed;
    result.error = curl_error(code, error_buffer);
  } else {
    result.outcome = HttpGetResult::Outcome::no_response;
    result.error = curl_error(code, error_buffer);
  }
  return result;
}

HttpGetResult HttpClient::get_bytes(const std::string& url, std::size_t max_body) const {
  std::string body;
  HttpGetResult result = get(url, [&](std::string_view chunk) {
    if (chunk.size() > max_body - body.size()) {
      return BodyAnswer::refuse("réponse trop volumineuse : plus de " + std::to_string(max_body) + " octets");
    }
    body.append(chunk);
    return BodyAnswer::more();
  });
  if (result.outcome == HttpGetResult::Outcome::completed) result.body = std::move(body);
  return result;
}

}  // namespace valmorin
