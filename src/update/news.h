#pragma once
// The server's signed news: news.json and news.sig beside the file list.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/http_client.h"
#include "common/json_reader.h"
#include "common/result.h"
#include "update/update_public_key.h"

namespace valmorin {

inline constexpr std::size_t NEWS_MAX_ITEMS = 8;
inline constexpr std::size_t NEWS_DATE_LIMIT = 10;
inline constexpr std::size_t NEWS_TITLE_LIMIT = 120;
inline constexpr std::size_t NEWS_TEXT_LIMIT = 1000;
inline constexpr std::chrono::seconds NEWS_HTTP_TIMEOUT_SECS{15};

struct NewsItem {
  std::string date;   // empty when missing
  std::string title;  // required
  std::string text;   // empty when missing
};

struct NewsFile {
  std::vector<NewsItem> items;
};

template <>
struct JsonRecord<NewsItem> {
  // What an operator reads in a fault about the file.
  static constexpr std::string_view name = "a news item";
  // The array form gives date and title, then optionally text.
  static constexpr JsonField fields[] = {
      json_field<&NewsItem::date>("date", Presence::optional_in_object),
      json_field<&NewsItem::title>("title"),
      json_field<&NewsItem::text>("text", Presence::optional),
  };
};

template <>
struct JsonRecord<NewsFile> {
  static constexpr std::string_view name = "a news file";
  static constexpr JsonField fields[] = {json_field<&NewsFile::items>("items")};
};

// The news client's settings: 15 s per request, the User-Agent.
HttpClientSettings news_client_settings();

// The whole body of a 2xx answer, or the error chain, "HTTP <status>", or the
// client's own text when the body breaks off.
Result<std::string> http_get_news_bytes(const HttpClient& client, const std::string& address);

// Downloads news.json, then news.sig, verifies the signature with the key
// (standard Base64 text), reads the whole file and keeps the first eight items,
// each cut to 10, 120 and 1000 characters.
Result<std::vector<NewsItem>> fetch_news(const std::string& base_url, std::string_view public_key_text = UPDATE_PUBLIC_KEY);

// The `news` answer: one object per item with the keys date, title, text.
nlohmann::ordered_json news_answer(const std::vector<NewsItem>& items);

}  // namespace valmorin
