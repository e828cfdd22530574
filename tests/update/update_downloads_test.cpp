/*
 * Tests of the update service's base address, the content address of a file, the failure texts of
 * a single GET, and `download_url`, which fetches one gzip body, checks its digest and size, and
 * retries. The tests run against in-process fake servers that record every request. Downloads are
 * handed a `Pauses` recorder in place of sleeping, so retry delays are checked as values and the
 * tests take no real time.
 */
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
#include "support/endless_body_server.h"
#include "support/fake_update_service.h"
#include "support/scoped_environment.h"

namespace valmorin {
namespace {

using std::chrono::milliseconds;

// Failures are reported with EXPECT rather than ASSERT because gtest's ASSERT macros can only be
// used in functions that return void.
std::string digest_of(std::string_view bytes) {
  auto hasher = Sha256::create();
  EXPECT_TRUE(hasher->update(bytes.data(), bytes.size()).ok());
  return hex_lower(*hasher->finish());
}

// Uses the same settings as the update run, so the user agent and encoding checks below hold for
// real requests.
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
  // Every trailing slash is stripped: "///" leaves "". Otherwise the text is kept as given, spaces
  // and non-URLs included. An unset value and a value that is not valid UTF-8 both fall back to
  // the default.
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

// The address follows the layout base + "/files/" + the first two digest characters + "/" + digest
// + ".gz".
TEST(UpdateAddresses, ContentAddressUsesTheDigestPrefix) {
  const std::string digest = digest_of("abc");
  EXPECT_EQ(hash_prefix(digest), "ba");
  EXPECT_EQ(content_address("http://h/u", digest), "http://h/u/files/ba/" + digest + ".gz");
}

// A path with no answer gets 404. Status 599 has no reason phrase, so the client's "<unknown
// status code>" text appears. `cut_short` sends only the first 10 of the 88 bytes.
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

  // No request asks for a compressed encoding: content bodies are gzip files that are unpacked by
  // the launcher itself.
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.user_agent, "ValmorinLauncher/0.2.4");
    EXPECT_FALSE(request.asked_encoding);
  }
}

TEST(HttpGetBytes, UnreachableServiceAndEmptyBase) {
  const HttpClient client = update_client();
  {
    // An empty base leaves only "/manifest.json", which the client rejects as a malformed URL
    // before connecting.
    auto result = http_get_bytes(client, update_base_url("") + "/manifest.json");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("Serveur injoignable (/manifest.json) : URL using bad/illegal format"))
        << result.error();
  }
  std::string closed;
  {
    // The service is destroyed at the end of this block, so its port refuses the later connection.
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
  // Captures `this`, so the returned function must not outlive this `Pauses`; in the fixture both
  // live as long as the test.
  PauseFunction function() {
    return [this](milliseconds pause) { taken.push_back(pause); };
  }
};

// Members are initialized in declaration order. `digest` and `body` need `content` first, and
// `address` needs `service` to exist already.
class DownloadUrl : public ::testing::Test {
 protected:
  const std::string content = std::string(200000, 'v') + "fin du fichier";
  const std::string digest = digest_of(content);
  const std::string body = *publish::gzip_compress(content);
  test::FakeUpdateService service;
  const HttpClient client = update_client();
  Pauses pauses;
  // Spells out by hand the layout that `content_address` produces, so the fake service answers
  // exactly where the download asks.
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

// Each retry waits 500 ms longer than the one before it: 500 ms after the first failure, 1000 ms
// after the second.
TEST_F(DownloadUrl, FailsTwiceThenArrives) {
  service.fail_then_answer(path, 2, 503, body);
  auto result = download(digest, content.size());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, content);
  EXPECT_EQ(pauses.taken, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));
  EXPECT_EQ(service.requests().size(), 3u);
}

// Each case serves the same path, replacing the previous answer. The first case serves nothing, so
// it gets 404.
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
         // Digests are compared as exact text, so the uppercase form of the right digest is
         // rejected as unexpected.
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
    // Three attempts give three pauses, one after each attempt including the last. The error
    // returned is the last attempt's.
    EXPECT_EQ(pauses.taken, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(1500)}));
  }
  // Three requests per case: every case fails all three attempts.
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
  // A size that cannot be reserved fails before any request and without a retry.
  auto result = download(digest, UINT64_MAX);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "mémoire insuffisante pour un fichier de 18446744073709551615 octets");
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(pauses.taken.empty());
}

TEST_F(DownloadUrl, BombIsCutAtTheExpectedSizePlusOne) {
  // 16 MiB of one repeated byte packs into a small body. The unpacked size passes the expected
  // 1000 bytes long before the end, giving "taille inattendue".
  service.answer(path, 200, *publish::gzip_compress(std::string(16 * 1024 * 1024, 'b')));
  auto result = download(digest, 1000);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "taille inattendue");
}

TEST_F(DownloadUrl, AVerifiedBodyOfItsDeclaredLengthLeavesTheConnectionForTheNextFile) {
  service.answer(path, 200, body);
  ASSERT_TRUE(download(digest, content.size()).ok());
  ASSERT_TRUE(download(digest, content.size()).ok());
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Equal client ports show that the second download reused the first connection, which is only
  // possible if the first body was read to its end.
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

// A gzip member that never ends: a header, then stored blocks of zeros.
std::string endless_member_start() { return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10); }
// Each call adds another 0xffff zero bytes of content, so repeating it makes the member grow
// without ever ending.
std::string stored_zeros_block() { return std::string("\x00\xff\xff\x00\x00", 5) + std::string(0xffff, '\0'); }

// Answers that go on after what the file needs, or that can never be a
// file: the transfer ends once the member ended and checked, at the first
// byte that cannot be a member, or once the content passes the listed size,
// and the server sees the connection closed long before it would give up by
// itself (after 64 MiB).
TEST_F(DownloadUrl, AnAnswerThatGoesOnEndsWithWhatTheFileNeeds) {
  using Framing = test::EndlessBodyServer::Framing;
  // The server gives up by itself after this many bytes. `sent_after_start` below that value shows
  // the client closed the connection first.
  constexpr std::size_t cap = 64 * 1024 * 1024;
  struct Case {
    const char* name;
    Framing framing;
    std::string start;
    std::string tail;
    std::uint64_t size;
    std::string error;  // empty: the content arrives
  };
  // The gzip of the fixture's `content`, so the cases that succeed must yield exactly that
  // content.
  const std::string member = body;
  const std::vector<Case> cases = {
      {"the member, then bytes until the connection ends", Framing::until_close, member, "more bytes ",
       content.size(), ""},
      {"the member inside a chunked body that never ends", Framing::chunked, member, "more bytes ", content.size(),
       ""},
      {"the member inside a declared length of 100 GB", Framing::lying_length, member, "more bytes ",
       content.size(), ""},
      {"the member, then a second member that never ends", Framing::until_close, member + endless_member_start(),
       stored_zeros_block(), content.size(), ""},
      {"zeros from the first byte", Framing::until_close, "", std::string(1, '\0'), content.size(),
       "invalid gzip header"},
      {"a member whose content never ends", Framing::chunked, endless_member_start(), stored_zeros_block(),
       content.size(), "taille inattendue"},
  };
  // Framing decides how the body's end is signalled: by connection close, by a chunked body that
  // never ends, or by a false declared length.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pauses.taken.clear();
    test::EndlessBodyServer server(c.framing, c.start, c.tail, cap);
    // Calls `download_url` directly because the address is the endless server's, not the fixture's
    // `address`.
    auto result = download_url(client, server.url(), digest, c.size, pauses.function());
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, content);
      EXPECT_TRUE(pauses.taken.empty());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(pauses.taken, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(1500)}));
    }
    const auto answers = server.answers();
    // Each attempt opens a new answer: one for a success, three for a failure that is retried.
    EXPECT_EQ(answers.size(), c.error.empty() ? 1u : 3u);
    for (const auto& answer : answers) {
      EXPECT_TRUE(answer.closed_by_client);
      EXPECT_LT(answer.sent_after_start, cap);
    }
  }
}

}  // namespace
}  // namespace valmorin
