/*
 * Drives account_request against a local fake account service and checks the text a player would
 * see for each kind of answer. The AccountRequest fixture owns one FakeAccountService, and
 * settings points the request at that service's base address and trust anchor. Each table test
 * queues an answer, posts, and compares outcome's text, so an expected string is either "ok:" plus
 * compact JSON or the error message. The AccountBase tests need no server: they check address
 * resolution alone.
 */
#include "account/account_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/account_service.h"
#include "common/http_client.h"
#include "support/endless_body_server.h"
#include "support/fake_account_service.h"
#include "support/loopback_endpoint.h"

namespace valmorin {
namespace {

using namespace std::chrono_literals;
using test::AccountAnswer;
using test::json_answer;

// gtest builds a fresh fixture for each test, so answers queued in one test never reach another.
class AccountRequest : public ::testing::Test {
 protected:
  AccountServiceSettings settings(std::chrono::milliseconds timeout = ACCOUNT_REQUEST_TIMEOUT) const {
    return {service_.base(), service_.trust_anchor_file(), timeout};
  }
  // The default timeout is forwarded unless a test shortens it, as the stall test does.
  Result<WipingJson> post(const std::string& path, std::vector<FormPair> form = {},
                          std::chrono::milliseconds timeout = ACCOUNT_REQUEST_TIMEOUT) {
    return account_request(settings(timeout), path, form);
  }
  test::FakeAccountService service_;
};

// "ok:" and the compact JSON of a success, or the error text.
std::string outcome(const Result<WipingJson>& result) {
  // Folding both branches into one string lets a table compare a success and a failure with the
  // same EXPECT_EQ.
  return result ? "ok:" + std::string(result->dump()) : result.error();
}

// A JSON text of exactly `size` bytes: one string.
// A JSON string of exactly `size` bytes, its quotes included.
std::string json_of_size(std::size_t size) {
  // Size 4 gives a quote, "aa" and a quote. The parsed string is size - 2 long, as the
  // one-mebibyte test expects.
  std::string text(size, 'a');
  text.front() = '"';
  text.back() = '"';
  return text;
}

TEST_F(AccountRequest, EachAnswerOfTheServiceGivesItsValueOrItsText) {
  AccountAnswer html = json_answer("<html><body>Erreur</body></html>", 500);
  html.content_type = "text/html";
  // Three mebibytes, above the one-mebibyte body limit, yet the expected result is the session
  // message rather than an oversize one.
  AccountAnswer huge_401 = json_answer(std::string(3 * 1024 * 1024, '<'), 401);
  huge_401.content_type = "text/html";
  // Both redirects point at "elsewhere", which the service answers with success. A followed
  // redirect would therefore succeed, and the final loop checks that no request reached that path.
  AccountAnswer redirect_json = json_answer(R"({"moved":true})", 302);
  redirect_json.location = service_.base() + "/elsewhere";
  AccountAnswer redirect_html = json_answer("<a href=elsewhere>", 302);
  redirect_html.location = service_.base() + "/elsewhere";
  service_.answer("elsewhere", json_answer(R"({"followed":true})"));

  // The reason rows show that the reason is matched exactly. "user_banned" gives the ban message,
  // while "USER_BANNED" or a number falls back to the unavailable message. A known reason wins
  // even on 429.
  const struct {
    std::string name;
    AccountAnswer answer;
    std::string expected;
  } cases[] = {
      {"401 with a huge non-JSON body", huge_401, "Votre session a expiré. Reconnectez-vous."},
      {"500 with an HTML page", html, "Réponse du service de compte invalide."},
      {"403 user_banned", json_answer(R"({"reason":"user_banned"})", 403), "Ce compte est suspendu."},
      {"403 USER_BANNED", json_answer(R"({"reason":"USER_BANNED"})", 403),
       "Le service de compte est momentanément indisponible."},
      {"403 numeric reason", json_answer(R"({"reason":3})", 403),
       "Le service de compte est momentanément indisponible."},
      {"429 with a known reason", json_answer(R"({"reason":"2fa"})", 429),
       "Saisissez un code de double authentification valide."},
      {"429 credentials reason", json_answer(R"({"reason":"invalid_credentials"})", 429),
       "Identifiant ou mot de passe incorrect."},
      {"429 without a reason", json_answer("{}", 429), "Trop de tentatives. Patientez avant de réessayer."},
      {"400 invalid_2fa", json_answer(R"({"reason":"invalid_2fa"})", 400),
       "Saisissez un code de double authentification valide."},
      {"400 reason not an object member", json_answer(R"(["user_banned"])", 400),
       "Le service de compte est momentanément indisponible."},
      {"302 with JSON is not followed", redirect_json, "Le service de compte est momentanément indisponible."},
      {"302 with HTML is not followed", redirect_html, "Réponse du service de compte invalide."},
      {"204 with no body", json_answer("", 204), "Réponse du service de compte invalide."},
      {"200 null", json_answer("null"), "ok:null"},
      {"200 a number", json_answer("42"), "ok:42"},
      {"200 an array", json_answer("[1,\"a\"]"), "ok:[1,\"a\"]"},
      {"200 nested 128 deep", json_answer(std::string(128, '[') + std::string(128, ']')),
       "ok:" + std::string(128, '[') + std::string(128, ']')},
      {"200 nested 129 deep", json_answer(std::string(129, '[') + std::string(129, ']')),
       "Réponse du service de compte invalide."},
      {"200 nested a million deep", json_answer(std::string(1'000'000, '[')), "Réponse du service de compte invalide."},
      {"200 trailing garbage", json_answer("{} x"), "Réponse du service de compte invalide."},
  };
  // Each case is queued just before its post, so the answers come in table order.
  for (const auto& c : cases) {
    service_.answer_next("probe", c.answer);
    EXPECT_EQ(outcome(post("probe")), c.expected) << c.name;
  }
  // This runs after all cases, so it covers both 302 rows.
  for (const std::string& path : service_.paths()) EXPECT_NE(path, "elsewhere") << "a redirect was followed";
}

TEST_F(AccountRequest, ABodyOfOneMebibyteIsAcceptedAndOneByteMoreIsRefusedHoweverItIsSplit) {
  // The chunk sizes vary how the fake service splits the body. The limit must hold at exactly
  // ACCOUNT_RESPONSE_LIMIT bytes for every split.
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1000}, std::size_t{16384}, std::size_t{65537}}) {
    for (std::size_t size : {ACCOUNT_RESPONSE_LIMIT, ACCOUNT_RESPONSE_LIMIT + 1}) {
      AccountAnswer answer = json_answer(json_of_size(size));
      answer.chunk = chunk;
      service_.answer_next("big", answer);
      auto result = post("big");
      if (size == ACCOUNT_RESPONSE_LIMIT) {
        ASSERT_TRUE(result) << result.error() << " chunk " << chunk;
        // The two quotes are not part of the parsed string, hence size - 2.
        EXPECT_EQ(result->get_ref<const WipingString&>().size(), size - 2);
      } else {
        EXPECT_EQ(outcome(result), "Réponse du service de compte trop volumineuse.") << "chunk " << chunk;
      }
    }
  }
}

// Head and trailer lines are bounded as the body is: past 64 KiB the answer
// cannot be read, whatever its status, and the connection is closed there.
TEST_F(AccountRequest, HeadOrTrailerLinesPastTheirBoundAreAnInvalidAnswer) {
  // Each trailer line is 11 + 100 + 2 = 113 bytes. The endless answers repeat it without end, so
  // only the client's bound stops the transfer.
  const std::string trailer = "X-Padding: " + std::string(100, 'p') + "\r\n";
  const std::string token = R"({"access_token":"abc"})";
  AccountAnswer within = json_answer(token);
  // Half the bound passes and the full bound fails, whether the status is 200 or 403.
  within.head_padding = MAX_ANSWER_HEADER_BYTES / 2;
  AccountAnswer long_head = json_answer(token);
  long_head.head_padding = MAX_ANSWER_HEADER_BYTES;
  AccountAnswer long_refusal = json_answer(R"({"reason":"user_banned"})", 403);
  long_refusal.head_padding = MAX_ANSWER_HEADER_BYTES;
  AccountAnswer endless = json_answer(token);
  endless.endless_trailer = trailer;
  AccountAnswer endless_refusal = json_answer(R"({"reason":"invalid_credentials"})", 403);
  endless_refusal.endless_trailer = trailer;
  const struct {
    std::string name;
    AccountAnswer answer;
    std::string expected;
  } cases[] = {
      {"a head of half the bound", within, "ok:" + token},
      {"a head past the bound", long_head, "Réponse du service de compte invalide."},
      {"a refusal with a head past the bound", long_refusal, "Réponse du service de compte invalide."},
      {"trailer lines without end", endless, "Réponse du service de compte invalide."},
      {"a refusal with trailer lines without end", endless_refusal, "Réponse du service de compte invalide."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.answer_next("probe", c.answer);
    EXPECT_EQ(outcome(post("probe")), c.expected);
  }
  // There are two endless cases, each allowed up to the header bound plus what the socket may
  // already hold in flight. More bytes would mean the client kept reading past its bound.
  EXPECT_LE(service_.trailer_bytes_sent(), 2 * (MAX_ANSWER_HEADER_BYTES + test::socket_in_flight_room()));
}

TEST_F(AccountRequest, NoAnswerIsUnreachableWhileAStallInTheBodyIsAnInvalidAnswer) {
  AccountAnswer stalled_body = json_answer(R"({"access_token":"abc"})");
  // A stall after five body bytes counts as an invalid answer, while no head within 300 ms counts
  // as no answer. A refused connection and an untrusted certificate also count as no answer.
  stalled_body.stall = AccountAnswer::Stall::in_body;
  stalled_body.sent = 5;
  service_.answer("stall-body", stalled_body);
  AccountAnswer stalled_head;
  stalled_head.stall = AccountAnswer::Stall::before_head;
  service_.answer("stall-head", stalled_head);

  EXPECT_EQ(outcome(post("stall-body", {}, 3s)), "Réponse du service de compte invalide.");
  EXPECT_EQ(outcome(post("stall-head", {}, 300ms)), "Impossible de joindre le service de compte Valmorin.");

  test::LoopbackEndpoint refusing(test::LoopbackEndpoint::Answer::refuses);
  const std::string closed = "https://" + refusing.endpoint() + "/api";
  const FormPair none[] = {{"a", "b"}};
  EXPECT_EQ(outcome(account_request({closed, service_.trust_anchor_file()}, "auth/logout", none)),
            "Impossible de joindre le service de compte Valmorin.");
  // A certificate the launcher does not trust: no answer either.
  EXPECT_EQ(outcome(account_request({service_.base(), ""}, "auth/logout", none)),
            "Impossible de joindre le service de compte Valmorin.");
}

TEST_F(AccountRequest, TheFormArrivesEncodedInOrderWithOnlyTheAskedHeaders) {
  service_.answer("auth/authenticate", json_answer("{}"));
  const std::string odd = " &=+%\xC3\xA9~*";
  ASSERT_TRUE(post("auth/authenticate", {{"email", odd}, {"password", "p w"}, {"code", ""}}));

  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.path, "auth/authenticate");
  // The body shows a space as "+", while "&", "=", "+", "%", "~" and the non-ASCII bytes become
  // percent escapes. "*" is kept as is, and the pairs arrive in the given order, the empty code
  // included.
  EXPECT_EQ(sent.body, "email=+%26%3D%2B%25%C3%A9%7E*&password=p+w&code=");
  const std::vector<std::pair<std::string, std::string>> pairs{{"email", odd}, {"password", "p w"}, {"code", ""}};
  EXPECT_EQ(sent.form, pairs);
  EXPECT_EQ(sent.accept, "application/json");
  EXPECT_EQ(sent.content_type, "application/x-www-form-urlencoded");
  EXPECT_FALSE(sent.has_authorization);
  EXPECT_FALSE(sent.has_user_agent);
  EXPECT_FALSE(sent.has_accept_encoding);
}

TEST(AccountBase, OnlyAnHttpsAddressWithAHostAndNothingElseIsAllowed) {
  // Trailing slashes are dropped and a port is kept. Another scheme, user info, a query or a
  // fragment is "non autorisée", while text without a scheme, or empty text, is "invalide".
  const struct {
    std::string_view built_in;
    std::string expected;
  } cases[] = {
      {"https://valmori.example/api", "https://valmori.example/api"},
      {"https://valmori.example/api///", "https://valmori.example/api"},
      {"https://valmori.example:8443/api/", "https://valmori.example:8443/api"},
      {"http://valmori.example/api", "Adresse du service de compte non autorisée."},
      {"https://user@valmori.example/api", "Adresse du service de compte non autorisée."},
      {"https://:secret@valmori.example/api", "Adresse du service de compte non autorisée."},
      {"https://valmori.example/api?x=1", "Adresse du service de compte non autorisée."},
      {"https://valmori.example/api#top", "Adresse du service de compte non autorisée."},
      {"javascript:alert(1)", "Adresse du service de compte non autorisée."},
      {"valmori.example/api", "Adresse du service de compte invalide."},
      {"", "Adresse du service de compte invalide."},
  };
  for (const auto& c : cases) {
    auto base = resolve_account_base(c.built_in);
    EXPECT_EQ(base ? *base : base.error(), c.expected) << c.built_in;
  }
}

TEST(AccountBase, ARefusedBaseIsAnsweredBeforeAnythingIsSent) {
  const FormPair none[] = {{"a", "b"}};
  // An http base on loopback port 9: the expected error is the address refusal, not an unreachable
  // service.
  auto result = account_request({"http://127.0.0.1:9/api", ""}, "auth/logout", none);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Adresse du service de compte non autorisée.");
}

}  // namespace
}  // namespace valmorin
