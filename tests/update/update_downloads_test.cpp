#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/sha256.h"
#include "gzip_compress.h"
#include "update/download_url.h"
#include "update/http_get_bytes.h"
#include "update/update_addresses.h"
#include "support/fake_update_service.h"
#include "support/scoped_environment.h"

namespace valmorin {
namespace {

using std::chrono::milliseconds;

std::string digest_of(std::string_view bytes) {
  auto hasher = Sha256::create();
  EXPECT_TRUE(hasher->update(bytes.data(), bytes.size()).ok());
  return hex_lower(*hasher->finish());
}

HttpClient update_client() {
  auto client = HttpClient::create(update_client_settings());
  EXPECT_TRUE(client.ok());
  return std::move(*client);
}

TEST(UpdateBaseUrl, OverrideRules) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::string(DEFAULT_UPDATE_URL)},
      {"http://127.0.0.1:8080/updates//", "http://127.0.0.1:8080/updates"},
      {"https://x.example/", "https://x.example"},
      {"", ""},
      {"///", ""},
      {"  ", "  "},
      {"not checked/", "not checked"},
      {std::string("http://x/\xff"), std::string(DEFAULT_UPDATE_URL)},  // not valid UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    EXPECT_EQ(update_base_url(c.value), c.expected);
  }
  EXPECT_TRUE(DEFAULT_UPDATE_URL.starts_with("https://"));
  EXPECT_TRUE(DEFAULT_UPDATE_URL.ends_with("/updates"));
}

TEST(UpdateAddresses, ContentAddressUsesTheDigestPrefix) {
  const std::string digest = digest_of("abc");
  EXPECT_EQ(hash_prefix(digest), "ba");
  EXPECT_EQ(content_address("http://h/u", digest), "http://h/u/files/ba/" + digest + ".gz");
}

TEST(HttpGetBytes, FailureTexts) {
  test::FakeUpdateService service;
  service.answer("/manifest.json", 200, "{}\r\n");
  service.answer("/odd", 599);
  service.cut_short("/manifest.sig", std::string(88, 'A'), 10);
  const HttpClient client = update_client();
  const std::string base = service.base_url();

  EXPECT_EQ(*http_get_bytes(client, base + "/manifest.json"), "{}\r\n");
  EXPECT_EQ(http_get_bytes(client, base + "/news.json").error(),
            "Le serveur a répondu 404 Not Found pour " + base + "/news.json");
  EXPECT_EQ(http_get_bytes(client, base + "/odd").error(),
            "Le serveur a répondu 599 <unknown status code> pour " + base + "/odd");
  // A broken body gives the client's own text, without context or causes.
  EXPECT_EQ(http_get_bytes(client, base + "/manifest.sig").error(), "Transferred a partial file");

  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.user_agent, "ValmorinLauncher/0.2.4");
    EXPECT_FALSE(request.asked_encoding);
  }
}

TEST(HttpGetBytes, UnreachableServiceAndEmptyBase) {
  const HttpClient client = update_client();
  {
    auto result = http_get_bytes(client, update_base_url("") + "/manifest.json");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("Serveur injoignable (/manifest.json) : URL using bad/illegal format"))
        << result.error();
  }
  std::string closed;
  {
    test::FakeUpdateService gone;
    closed = gone.base_url() + "/manifest.json";
  }
  auto result = http_get_bytes(client, closed);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Serveur injoignable (" + closed + ") : Couldn't connect to server : "))
      << result.error();
}

// Downloads record their pauses instead of sleeping.
struct Pauses {
  std::vector<milliseconds> taken;
  PauseFunction function() {
    return [this](milliseconds pause) { taken.push_back(pause); };
  }
};

class DownloadUrl : public ::testing::Test {
 protected:
  const std::string content = std::string(200000, 'v') + "fin du fichier";
  const std::string digest = digest_of(content);
  const std::string body = *publish::gzip_compress(content);
  test::FakeUpdateService service;
  const HttpClient client = update_client();
  Pauses pauses;
  const std::string path = "/files/" + digest.substr(0, 2) + "/" + digest + ".gz";
  const std::string address = content_address(service.base_url(), digest);

  Result<std::string> download(std::string_view expected_digest, std::uint64_t size) {
    return download_url(client, address, expected_digest, size, pauses.function());
  }
};

TEST_F(DownloadUrl, ArrivesAtTheFirstAttempt) {
  service.answer(path, 200, body);
  auto result = download(digest, content.size());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, content);
  EXPECT_TRUE(pauses.taken.empty());
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].user_agent, "ValmorinLauncher/0.2.4");
  EXPECT_FALSE(service.requests()[0].asked_encoding);
}

TEST_F(DownloadUrl, FailsTwiceThenArrives) {
  service.fail_then_answer(path, 2, 503, body);
  auto result = download(digest, content.size());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(pauses.taken, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST_F(DownloadUrl, ThreeFailedAttemptsGiveTheLastError) {
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string expected_digest;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing file", [] {}, digest, "HTTP 404 Not Found"},
      {"uppercase list digest", [&] { service.answer(path, 200, body); },
       [&] {
         std::string upper = digest;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }(),
       "empreinte inattendue"},
      {"body cut short", [&] { service.cut_short(path, body, body.size() / 2); }, digest,
       "Transferred a partial file : transfer closed with " + std::to_string(body.size() - body.size() / 2) +
           " bytes remaining to read"},
      {"content not gzip", [&] { service.answer(path, 200, content); }, digest, "invalid gzip header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pauses.taken.clear();
    c.serve();
    auto result = download(c.expected_digest, content.size());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(pauses.taken, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(1500)}));
  }
  EXPECT_EQ(service.requests().size(), 3u * cases.size());
}

TEST_F(DownloadUrl, RedirectIsFollowedAndVerified) {
  service.redirect(path, "/elsewhere/content.gz", 301);
  service.answer("/elsewhere/content.gz", 200, body);
  auto result = download(digest, content.size());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(service.paths(), (std::vector<std::string>{path, "/elsewhere/content.gz"}));
}

TEST_F(DownloadUrl, SizeThatCannotBeHeldFailsAtOnce) {
  service.answer(path, 200, body);
  auto result = download(digest, UINT64_MAX);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "mémoire insuffisante pour un fichier de 18446744073709551615 octets");
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(pauses.taken.empty());
}

TEST_F(DownloadUrl, BombIsCutAtTheExpectedSizePlusOne) {
  service.answer(path, 200, *publish::gzip_compress(std::string(16 * 1024 * 1024, 'b')));
  auto result = download(digest, 1000);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "taille inattendue");
}

}  // namespace
}  // namespace valmorin
