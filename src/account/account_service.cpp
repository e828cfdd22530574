#include "account/account_service.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "account/account_texts.h"

namespace valmorin {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The part's text, or none when the address has no such part.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

// An address such as "mailto:x" or "javascript:x" parses as a URL with an
// opaque path; it is a wrong kind of address, not an unreadable one.
bool has_non_special_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  for (std::string_view special : {"http", "https", "ws", "wss", "ftp", "file"}) {
    if (scheme == special) return false;
  }
  return true;
}

}  // namespace

Result<std::string> resolve_account_base(std::string_view built_in) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  const std::string text(built_in);
  // Any scheme parses, so that a wrong one is told apart from an address that
  // does not parse at all.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return fail(std::string(has_non_special_scheme(text) ? account_text::BASE_NOT_ALLOWED : account_text::BASE_INVALID));
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  const auto user = url_part(url.get(), CURLUPART_USER);
  const bool allowed = scheme == "https" && host && !host->empty() && (!user || user->empty()) &&
                       !url_part(url.get(), CURLUPART_PASSWORD) && !url_part(url.get(), CURLUPART_QUERY) &&
                       !url_part(url.get(), CURLUPART_FRAGMENT);
  if (!allowed) return fail(std::string(account_text::BASE_NOT_ALLOWED));
  std::string base = text;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace valmorin
