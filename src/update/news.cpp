/*
 * Fetches and shapes the signed news. fetch_news makes one client with a short total timeout,
 * downloads news.json and then news.sig, and verifies the signature over the exact downloaded
 * bytes before parsing them. It then keeps a bounded number of items, each field cut to its limit.
 * news_answer turns those items into a JSON array.
 */
#include "update/news.h"

#include "common/http_status.h"
#include "common/text.h"
#include "update/http_get_bytes.h"
#include "update/signature.h"
#include "update/update_addresses.h"

namespace valmorin {

HttpClientSettings news_client_settings() {
  HttpClientSettings settings;
  settings.total_timeout = NEWS_HTTP_TIMEOUT_SECS;
  return http_client_with_agent(std::move(settings));
}

Result<std::string> http_get_news_bytes(const HttpClient& client, const std::string& address) {
  return body_or_failure(client.get_bytes(address, MAX_LISTING_BODY), [](const HttpGetResult& result) {
    // Unlike http_get_bytes, the text names no address: only the error chain or the status.
    if (result.outcome == HttpGetResult::Outcome::no_response) return error_chain_text(result.error);
    return "HTTP " + http_status_text(result.status);
  });
}

Result<std::vector<NewsItem>> fetch_news(const std::string& base, std::string_view public_key_text) {
  auto client = HttpClient::create(news_client_settings());
  if (!client) return std::move(client).take_error();

  auto news_bytes = http_get_news_bytes(*client, base + "/news.json");
  if (!news_bytes) return std::move(news_bytes).take_error();
  // Asked only once the news itself has arrived.
  auto signature_bytes = http_get_news_bytes(*client, base + "/news.sig");
  if (!signature_bytes) return std::move(signature_bytes).take_error();

  // The check runs on the raw news bytes, so JSON is parsed only once they are known to be the
  // signed ones.
  auto verified = verify_signature_with_key(public_key_text, *news_bytes, utf8_lossy(*signature_bytes));
  if (!verified) return std::move(verified).take_error();

  // The whole file is read and checked before anything is dropped or cut.
  auto file = read_json<NewsFile>(*news_bytes);
  if (!file) return std::move(file).take_error();

  std::vector<NewsItem> kept;
  for (NewsItem& item : file->items) {
    // For example, twelve items in the file give the first eight, in file order.
    if (kept.size() == NEWS_MAX_ITEMS) break;
    // truncate_chars cuts each field to its limit, so a 150-character title keeps 120.
    kept.push_back(NewsItem{truncate_chars(item.date, NEWS_DATE_LIMIT), truncate_chars(item.title, NEWS_TITLE_LIMIT),
                            truncate_chars(item.text, NEWS_TEXT_LIMIT)});
  }
  return kept;
}

nlohmann::ordered_json news_answer(const std::vector<NewsItem>& items) {
  auto answer = nlohmann::ordered_json::array();
  for (const NewsItem& item : items) {
    nlohmann::ordered_json object;
    object["date"] = item.date;
    object["title"] = item.title;
    object["text"] = item.text;
    answer.push_back(std::move(object));
  }
  return answer;
}

}  // namespace valmorin
