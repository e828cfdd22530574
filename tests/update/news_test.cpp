/*
 * Tests fetching the signed news list. Each test serves a news body and a detached signature from
 * a fake update service, calls fetch_news with the test key pair's public key, and checks the
 * items, the error text and the requests made. publish serves "/news.json" and "/news.sig", and
 * the signature covers exactly the served bytes. news_answer turns fetched items back into JSON
 * objects whose keys come out as date, title, text. The cases cover the eight-item cap, missing
 * fields, truncation by character, signature refusal, shape errors and the demo file.
 */
#include "update/news.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/text.h"
#include "support/fake_update_service.h"
#include "support/scoped_environment.h"
#include "support/test_keys.h"

namespace valmorin {
namespace {

// Expected when the signature does not cover the served bytes or comes from another key; its size
// is pinned to 89 bytes further down.
const std::string REFUSAL = "La signature de la liste de fichiers est invalide : mise à jour refusée par sécurité.";

// ordered_json keeps insertion order, so the dumped bytes that get signed and served are
// predictable.
nlohmann::ordered_json item(std::string title) {
  nlohmann::ordered_json object;
  object["date"] = "2025-01-02";
  object["title"] = std::move(title);
  object["text"] = "texte";
  return object;
}

std::string news_file(const nlohmann::ordered_json& items) {
  nlohmann::ordered_json file;
  file["items"] = items;
  return file.dump();
}

class News : public ::testing::Test {
 protected:
  test::FakeUpdateService service;
  // A fresh key pair for each test; fetch trusts only its public key.
  test::TestKeys keys = test::TestKeys::generate();

  void publish(const std::string& news_json) {
    service.answer("/news.json", 200, news_json);
    // The signature line ends in "\r\n", so fetch has to accept white space after the signature
    // text.
    service.answer("/news.sig", 200, keys.signature_text(news_json) + "\r\n");
  }

  // Passes the test public key explicitly, in place of the key built into the launcher.
  Result<std::vector<NewsItem>> fetch() { return fetch_news(service.base_url(), keys.public_key_text()); }
};

// Twelve items are published and the first eight come back unsorted, in file order. Exactly two
// requests are made, the news before the signature, each with the launcher's user agent and no
// encoding asked for.
TEST_F(News, KeepsTheFirstEightInFileOrder) {
  auto items = nlohmann::ordered_json::array();
  for (int i = 1; i <= 12; ++i) items.push_back(item("titre " + std::to_string(i)));
  publish(news_file(items));

  auto news = fetch();
  ASSERT_TRUE(news.ok()) << news.error();
  ASSERT_EQ(news->size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((*news)[i].title, "titre " + std::to_string(i + 1));
  EXPECT_EQ(service.paths(), (std::vector<std::string>{"/news.json", "/news.sig"}));
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.user_agent, "ValmorinLauncher/0.2.4");
    EXPECT_FALSE(request.asked_encoding);
  }

  // The dump comparison is exact, so the answer's key order and its compact form both matter.
  auto answer = news_answer(*news);
  ASSERT_EQ(answer.size(), 8u);
  EXPECT_EQ(answer[0].dump(), R"({"date":"2025-01-02","title":"titre 1","text":"texte"})");
}

// Only eight items are kept, yet a bad ninth item still fails the fetch, so the whole file is
// parsed before the list is cut.
TEST_F(News, ANinthItemWithoutTitleFailsTheWholeFetch) {
  auto items = nlohmann::ordered_json::array();
  for (int i = 1; i <= 8; ++i) items.push_back(item("titre"));
  items.push_back(nlohmann::ordered_json{{"date", "2025-01-02"}});
  publish(news_file(items));

  auto news = fetch();
  ASSERT_FALSE(news.ok());
  EXPECT_TRUE(news.error().starts_with("missing field `title` at line 1 column")) << news.error();
}

TEST_F(News, MissingDateAndTextAreEmptyAndLongTextsAreCut) {
  // 121 characters, among them accented letters and characters outside the
  // Basic Multilingual Plane, so a byte count would cut one in half.
  std::string title;
  // Each "é𝄞a" is three characters, and 40 of them plus "Z" make 121. The result drops only the
  // final one-byte "Z", so titles keep 120 characters and no multi-byte character is split.
  for (int i = 0; i < 40; ++i) title += "é𝄞a";
  title += "Z";
  // Comes back as its first ten characters, "2025-01-02".
  const std::string date = "2025-01-02T10:00";
  // 999 't' plus the emoji plus "!" is 1001 characters. The kept text ends with the whole
  // four-byte emoji, so the cut is at 1000 characters.
  const std::string text = std::string(999, 't') + "😀!";
  auto items = nlohmann::ordered_json::array();
  // An item with only a title: the absent date and text read as empty strings and are answered as
  // "".
  items.push_back(nlohmann::ordered_json{{"title", "seul"}});
  items.push_back(nlohmann::ordered_json{{"date", date}, {"title", title}, {"text", text}});
  // The array form of an item lists date, title and text in order; here the date is empty and the
  // text is absent.
  items.push_back(nlohmann::ordered_json::array({"", "forme tableau"}));
  publish(news_file(items));

  auto news = fetch();
  ASSERT_TRUE(news.ok()) << news.error();
  ASSERT_EQ(news->size(), 3u);
  EXPECT_EQ((*news)[0].date, "");
  EXPECT_EQ((*news)[0].text, "");
  EXPECT_EQ(news_answer(*news)[0].dump(), R"({"date":"","title":"seul","text":""})");

  const NewsItem& cut = (*news)[1];
  EXPECT_EQ(cut.date, "2025-01-02");
  EXPECT_EQ(cut.title, title.substr(0, title.size() - 1));
  EXPECT_EQ(cut.text, std::string(999, 't') + "😀");
  EXPECT_EQ((*news)[2].title, "forme tableau");
}

// An empty items array is a successful fetch, and its answer dumps as "[]".
TEST_F(News, EmptyListIsNoError) {
  publish(R"({"items":[]})");
  auto news = fetch();
  ASSERT_TRUE(news.ok()) << news.error();
  EXPECT_TRUE(news->empty());
  EXPECT_EQ(news_answer(*news).dump(), "[]");
}

// Nothing is served, so the fake service answers 404 and the fetch stops before the signature is
// requested.
TEST_F(News, MissingNewsFileNeverAsksForTheSignature) {
  auto news = fetch();
  ASSERT_FALSE(news.ok());
  EXPECT_EQ(news.error(), "HTTP 404 Not Found");
  EXPECT_EQ(service.paths(), std::vector<std::string>{"/news.json"});
}

TEST_F(News, SignatureOfAnotherFileIsRefused) {
  const std::string news_json = news_file(nlohmann::ordered_json::array({item("titre")}));
  service.answer("/news.json", 200, news_json);
  // The signature covers the body plus one space, so it is valid but for other bytes.
  service.answer("/news.sig", 200, keys.signature_text(news_json + " ") + "\n");
  auto news = fetch();
  ASSERT_FALSE(news.ok());
  EXPECT_EQ(news.error(), REFUSAL);
  EXPECT_EQ(news.error().size(), 89u);

  // Signed with another key: the same refusal.
  service.answer("/news.sig", 200, test::TestKeys::generate().signature_text(news_json));
  // Another key gives the very same text, so the message never tells which of the two checks
  // failed.
  EXPECT_EQ(fetch().error(), REFUSAL);
}

// Both bodies are correctly signed, so these refusals come from the JSON parser, which reports a
// position, and not from the signature check.
TEST_F(News, ByteOrderMarkAndTrailingTextAreRefusedAfterTheSignature) {
  for (const std::string& bytes : {std::string("\xEF\xBB\xBF{\"items\":[]}"), std::string("{\"items\":[]} x")}) {
    publish(bytes);
    auto news = fetch();
    ASSERT_FALSE(news.ok());
    EXPECT_NE(news.error().find(" at line 1 column "), std::string::npos) << news.error();
  }
}

// An operator reads these (valmorin-publish sign-news, --newstest): each says
// what the file or item should hold, in words, never a record's type name.
TEST_F(News, AFileOfAnotherShapeIsRefusedWithWhatItShouldHold) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // From these cases: the file's array form holds exactly one value, the items list, while an
  // item's array form holds two or three values. Bare strings and numbers are refused by what was
  // expected.
  const std::vector<Case> cases = {
      {"[]",
       "an array of 0 values cannot be read as a news file: given as an array, it holds 1 value (`items`) at line 1 "
       "column 2"},
      {"[[],[]]",
       "an array of 2 values cannot be read as a news file: given as an array, it holds 1 value (`items`) at line 1 "
       "column 5"},
      {R"("news")",
       "invalid type: string \"news\", expected a news file (an object, or an array of its values) at line 1 column 1"},
      {R"({"items":[7]})",
       "invalid type: integer `7`, expected a news item (an object, or an array of its values) at line 1 column 11"},
      {R"({"items":[["2025-01-02"]]})",
       "an array of 1 value cannot be read as a news item: given as an array, it holds 2 or 3 values (`date`, "
       "`title`, `text`) at line 1 column 24"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the body that caused it.
    SCOPED_TRACE(c.bytes);
    publish(c.bytes);
    auto news = fetch();
    ASSERT_FALSE(news.ok());
    EXPECT_EQ(news.error(), c.error);
  }
  // The one-element array form holding the items list is news.
  publish(R"([[{"title":"Ouverture"}]])");
  // The outer array is the file in array form; its single value is the items list.
  auto news = fetch();
  ASSERT_TRUE(news.ok()) << news.error();
  ASSERT_EQ(news->size(), 1u);
  EXPECT_EQ(news->front().title, "Ouverture");
}

TEST(NewsBase, EmptyBaseAddressGivesTheClientText) {
  // Called without a key; with an empty base address the HTTP client's own error message is passed
  // through as the error.
  auto news = fetch_news("");
  ASSERT_FALSE(news.ok());
  EXPECT_TRUE(news.error().starts_with("URL using bad/illegal format or missing URL")) << news.error();
}

TEST_F(News, TheDemosNewsReadsAndListsTheNewestFirst) {
  // The main view's "latest news" card shows the first item.
  std::ifstream file(std::filesystem::path(VALMORIN_TEST_SOURCE_DIR) / "demo/news.json", std::ios::binary);
  // VALMORIN_TEST_SOURCE_DIR is a build-time path; without the demo file the test stops here.
  ASSERT_TRUE(file);
  publish(std::string(std::istreambuf_iterator<char>(file), {}));

  auto news = fetch();
  ASSERT_TRUE(news.ok()) << news.error();
  ASSERT_GE(news->size(), 2u);
  // Starts at 1 so each item is compared with the one before it. Ten-character dates of the form
  // YYYY-MM-DD compare correctly as strings, so strictly greater means newest first.
  for (std::size_t i = 1; i < news->size(); ++i) {
    ASSERT_EQ((*news)[i].date.size(), 10u) << (*news)[i].title;
    EXPECT_GT((*news)[i - 1].date, (*news)[i].date) << (*news)[i - 1].title << " before " << (*news)[i].title;
  }
}

}  // namespace
}  // namespace valmorin
