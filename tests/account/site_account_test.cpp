/*
 * Tests the site account functions (account_login, account_profile, fetch_game_account,
 * account_sign_out) against a fake account service whose replies the fixture sets per path. Every
 * call goes through one AccountSession and a settings pair that points at the fake. new_requests
 * keeps a cursor, so each call reports only the requests sent since the previous call. Checks
 * cover input limits, where the token is read from, the order of logout and authenticate requests,
 * how profile failures and expiry change the session, and whether the saved password's buffer is
 * wiped, seen through the wipe observer hook.
 */
#include "account/site_account.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/wipe.h"
#include "support/fake_account_service.h"

namespace valmorin {
namespace {

using test::AccountAnswer;
using test::json_answer;
using Form = std::vector<std::pair<std::string, std::string>>;

// The minimal profile with no characters, used as the standing reply to launcher/profile.
constexpr std::string_view PROFILE = R"({"username":"Aline","characters":[]})";
// Both game accounts carry id 7, and the game-account test expects id 7 to return "premier", so
// the first matching entry in the list is the one returned.
constexpr std::string_view PROFILE_WITH_ACCOUNTS =
    R"({"username":"Aline","characters":[],"game_accounts":[)"
    R"({"id":7,"login":"premier","characters":[],"twin_characters":[],"twin_exists":false},)"
    R"({"id":7,"login":"second","characters":[],"twin_characters":[],"twin_exists":true}]})";

// Built by appending: g++ 12 at -O3 takes " " + a temporary for an
// overlapping copy (a false -Wrestrict).
std::string between_spaces(const std::string& text) { return std::string(" ").append(text).append(" "); }

// Builds {"access_token":"<token>"} by plain concatenation with no escaping, so the token must not
// contain quotes or backslashes.
std::string token_answer(std::string_view token) { return R"({"access_token":")" + std::string(token) + "\"}"; }

class SiteAccount : public ::testing::Test {
 protected:
  // Standing replies shared by every test. answer_next in the tests overrides only the next reply:
  // the profile-failure loop gets jeton-1 again on each new pass after setting jeton-2 once.
  SiteAccount() {
    service_.answer("auth/authenticate", json_answer(token_answer("jeton-1")));
    service_.answer("launcher/profile", json_answer(std::string(PROFILE)));
    service_.answer("auth/logout", json_answer("{}"));
  }

  // The fake's base address paired with its trust anchor file, passed to every account call.
  AccountServiceSettings settings() const { return {service_.base(), service_.trust_anchor_file()}; }

  // The default credentials are the ones later tests expect back from saved_password, such as
  // "secret".
  Result<Profile> sign_in(std::string_view login = "aline", std::string_view password = "secret",
                          std::string_view code = "") {
    return account_login(session_, settings(), login, password, code);
  }

  // The requests since the last call, as "path token-or-email".
  std::vector<std::string> new_requests() {
    const auto all = service_.requests();
    std::vector<std::string> seen;
    // Starts at the cursor, so requests already reported are skipped. For example, with 3 already
    // reported and 5 received, only entries 3 and 4 are returned.
    for (std::size_t i = seen_; i < all.size(); ++i) {
      const auto& form = all[i].form;
      // The first form value is the email for auth/authenticate and the access token for profile
      // and logout, which gives lines such as "auth/logout jeton-1". An empty form yields the path
      // followed by a single space.
      seen.push_back(all[i].path + " " + (form.empty() ? "" : form.front().second));
    }
    seen_ = all.size();
    return seen;
  }

  // "(none)" tells a missing copy apart from any real password.
  std::string saved_password() {
    auto copy = copy_saved_password(session_);
    return copy ? std::string(copy->view()) : "(none)";
  }

  test::FakeAccountService service_;
  AccountSession session_;
  // The number of requests that new_requests has already reported.
  std::size_t seen_ = 0;
};

// Limits count bytes, not letters. A 254-byte login passes and 255 fails, and 128 two-byte letters
// make 256 bytes. Blank logins fail, including ones made only of non-ASCII spaces. The password
// may be 1 to 1024 bytes and the code 0 to 64 bytes.
TEST_F(SiteAccount, SignInLimitsCountBytesAndARefusalLeavesTheSessionAsItWas) {
  // A signed-in session with the password "ancien" lets refused cases show that nothing was
  // replaced.
  ASSERT_TRUE(sign_in("aline", "ancien"));
  new_requests();
  const std::string e_acute = "\xC3\xA9";
  std::string accented;
  // 128 letters of 2 bytes each make 256 bytes, past the 254-byte limit.
  for (int i = 0; i < 128; ++i) accented += e_acute;
  const struct {
    std::string name, login, password, code;
    bool accepted;
  } cases[] = {
      {"login of 254 bytes", std::string(254, 'a'), "p", "", true},
      {"login of 255 bytes", std::string(255, 'a'), "p", "", false},
      {"128 accented letters are 256 bytes", accented, "p", "", false},
      {"login of spaces only", "   \t", "p", "", false},
      {"no-break spaces only", "\xC2\xA0\xE3\x80\x80", "p", "", false},
      {"empty password", "aline", "", "", false},
      {"password of 1024 bytes", "aline", std::string(1024, 'p'), "", true},
      {"password of 1025 bytes", "aline", std::string(1025, 'p'), "", false},
      {"code of 64 bytes", "aline", "p", std::string(64, '1'), true},
      {"code of 65 bytes", "aline", "p", std::string(65, '1'), false},
      {"empty code", "aline", "p", "", true},
      {"spaces around the login count toward the limit", between_spaces(std::string(253, 'a')), "p", "", false},
  };
  // Each case signs in again first, so a password accepted in one case cannot carry over into the
  // next.
  for (const auto& c : cases) {
    // A refused input makes no request and keeps the session signed in.
    ASSERT_TRUE(sign_in("aline", "ancien")) << c.name;
    // Discards the requests from that sign-in, so only the tested call's requests remain.
    new_requests();
    auto result = sign_in(c.login, c.password, c.code);
    if (c.accepted) {
      EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error());
      EXPECT_EQ(saved_password(), c.password) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), "Saisissez votre identifiant et votre mot de passe.") << c.name;
      // A refusal comes before any request, including the logout of the old token, so the session
      // survives untouched.
      EXPECT_TRUE(new_requests().empty()) << c.name;
      EXPECT_TRUE(is_signed_in(session_)) << c.name;
      EXPECT_EQ(saved_password(), "ancien") << c.name;
    }
  }
}

// Leading spaces and the trailing newline are trimmed from the login only. Password and code keep
// their spaces, and the form goes out as email, password, code.
TEST_F(SiteAccount, TheTrimmedLoginThePasswordAndTheCodeAsGivenAreSent) {
  ASSERT_TRUE(sign_in("  aline@site.fr \n", " mot de passe ", " 12 34 "));
  const auto requests = service_.requests();
  ASSERT_GE(requests.size(), 2u);
  const Form expected{{"email", "aline@site.fr"}, {"password", " mot de passe "}, {"code", " 12 34 "}};
  EXPECT_EQ(requests[0].form, expected);
  EXPECT_EQ(requests[1].path, "launcher/profile");
  // The profile request carries the token that authenticate returned.
  EXPECT_EQ(requests[1].form, (Form{{"access_token", "jeton-1"}}));
}

// The token must be a non-empty string. It is read from the top level, or from data only when the
// top-level key is absent: an empty or null top-level value does not fall through to data. A
// number, a non-object data and a top-level array all count as incomplete.
TEST_F(SiteAccount, TheTokenIsTakenFromTheTopOrFromDataAndAnUnusableOneSignsOut) {
  const struct {
    std::string name, answer;
    std::string expected_token;  // empty: "Réponse de connexion incomplète."
  } cases[] = {
      {"top level", token_answer("haut"), "haut"},
      {"under data only", R"({"data":{"access_token":"dessous"}})", "dessous"},
      {"top level empty beside data", R"({"access_token":"","data":{"access_token":"dessous"}})", ""},
      {"top level null beside data", R"({"access_token":null,"data":{"access_token":"dessous"}})", ""},
      {"a number", R"({"access_token":12})", ""},
      {"data not an object", R"({"data":"x"})", ""},
      {"an array", R"([{"access_token":"x"}])", ""},
  };
  for (const auto& c : cases) {
    service_.answer_next("auth/authenticate", json_answer(c.answer));
    new_requests();
    auto result = sign_in();
    if (!c.expected_token.empty()) {
      ASSERT_TRUE(result) << c.name;
      // The last request is the profile fetch, which carries the token that was read.
      EXPECT_EQ(service_.requests().back().form, (Form{{"access_token", c.expected_token}})) << c.name;
      EXPECT_TRUE(is_signed_in(session_));
      // Signing out makes the next pass start signed out, so its sign-in sends no logout first.
      ASSERT_TRUE(account_sign_out(session_, settings()));
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), "Réponse de connexion incomplète.") << c.name;
      EXPECT_FALSE(is_signed_in(session_)) << c.name;
      EXPECT_EQ(saved_password(), "(none)") << c.name;
    }
  }
}

// A second sign-in first logs out jeton-1 and then authenticates. If that authenticate is refused
// with 400, the old token is already gone, so the player ends signed out with no password kept.
TEST_F(SiteAccount, ASecondSignInLogsTheOldTokenOutFirstAndItsFailureLeavesThePlayerSignedOut) {
  ASSERT_TRUE(sign_in());
  new_requests();
  service_.answer_next("auth/authenticate", json_answer(R"({"reason":"invalid_credentials"})", 400));
  auto failed = sign_in("aline", "faux");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Identifiant ou mot de passe incorrect.");
  EXPECT_EQ(new_requests(), (std::vector<std::string>{"auth/logout jeton-1", "auth/authenticate aline"}));
  EXPECT_FALSE(is_signed_in(session_));
  EXPECT_EQ(saved_password(), "(none)");
}

// The new token is issued but the profile fails (503, 401, or a username that is a number).
// jeton-2 is then logged out too, and no password is kept.
TEST_F(SiteAccount, AFailedProfileAfterSignInLogsTheNewTokenOutAndKeepsNoPassword) {
  const struct {
    std::string name;
    AccountAnswer profile;
    std::string error;
  } cases[] = {
      {"service down", json_answer("{}", 503), "Le service de compte est momentanément indisponible."},
      {"expired at once", json_answer("{}", 401), "Votre session a expiré. Reconnectez-vous."},
      {"unreadable profile", json_answer(R"({"username":3})"), "Profil du compte invalide."},
  };
  for (const auto& c : cases) {
    // Each pass starts signed in with jeton-1 from the standing replies.
    ASSERT_TRUE(sign_in("aline", "ancien")) << c.name;
    service_.answer_next("auth/authenticate", json_answer(token_answer("jeton-2")));
    service_.answer_next("launcher/profile", c.profile);
    new_requests();
    auto result = sign_in("aline", "nouveau");
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    // The exact order: the old token out, the new sign-in, the failed profile, then the new token
    // out.
    EXPECT_EQ(new_requests(), (std::vector<std::string>{"auth/logout jeton-1", "auth/authenticate aline",
                                                        "launcher/profile jeton-2", "auth/logout jeton-2"}))
        << c.name;
    EXPECT_FALSE(is_signed_in(session_)) << c.name;
    EXPECT_EQ(saved_password(), "(none)") << c.name;
  }
}

// Signed out, account_profile succeeds with an empty value and sends nothing. A 503 or a
// non-object profile is an error that keeps the session. A 401 signs out locally and returns an
// empty value.
TEST_F(SiteAccount, AnExpiredProfileSignsOutAndTheNextAsksNothing) {
  auto signed_out = account_profile(session_, settings());
  ASSERT_TRUE(signed_out);
  EXPECT_FALSE(signed_out->has_value());
  EXPECT_TRUE(new_requests().empty());

  ASSERT_TRUE(sign_in());
  service_.answer_next("launcher/profile", json_answer("{}", 503));
  auto down = account_profile(session_, settings());
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error(), "Le service de compte est momentanément indisponible.");
  service_.answer_next("launcher/profile", json_answer("[]"));
  auto unreadable = account_profile(session_, settings());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "Profil du compte invalide.");
  EXPECT_TRUE(is_signed_in(session_));

  service_.answer_next("launcher/profile", json_answer("{}", 401));
  new_requests();
  auto expired = account_profile(session_, settings());
  ASSERT_TRUE(expired);
  EXPECT_FALSE(expired->has_value());
  EXPECT_FALSE(is_signed_in(session_));
  EXPECT_EQ(saved_password(), "(none)");
  auto again = account_profile(session_, settings());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_value());
  // Only the profile request that was answered 401: no sign-out for an
  // expired token, and nothing for the next call.
  EXPECT_EQ(new_requests(), (std::vector<std::string>{"launcher/profile jeton-1"}));
}

// Unlike account_profile, fetch_game_account treats being signed out as an error. A 401 reply is
// also only an error here, and the session and password stay.
TEST_F(SiteAccount, AGameAccountIsFetchedEachTimeAndAFailureKeepsTheSession) {
  auto signed_out = fetch_game_account(session_, settings(), 7);
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error(), "Connectez-vous à votre compte du site avant de choisir un personnage.");

  ASSERT_TRUE(sign_in());
  // Replaces the standing profile reply for the rest of this test.
  service_.answer("launcher/profile", json_answer(std::string(PROFILE_WITH_ACCOUNTS)));
  auto first = fetch_game_account(session_, settings(), 7);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->login, "premier");

  // An id missing from game_accounts is an error, not an empty result.
  auto missing = fetch_game_account(session_, settings(), 8);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Ce compte de jeu n’est pas lié à votre compte du site, ou le service Rizodud n’est pas encore installé.");

  service_.answer_next("launcher/profile", json_answer("{}", 401));
  auto expired = fetch_game_account(session_, settings(), 7);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error(), "Votre session a expiré. Reconnectez-vous.");
  EXPECT_TRUE(is_signed_in(session_));
  EXPECT_EQ(saved_password(), "secret");
}

// Sign-out sends nothing when already signed out. When signed in, a 204 reply with an empty body
// is reported as an invalid reply, yet the session is still cleared.
TEST_F(SiteAccount, SignOutClearsTheSessionWhateverTheServiceAnswers) {
  ASSERT_TRUE(account_sign_out(session_, settings()));
  EXPECT_TRUE(new_requests().empty());

  ASSERT_TRUE(sign_in());
  new_requests();
  service_.answer_next("auth/logout", json_answer("", 204));
  auto result = account_sign_out(session_, settings());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Réponse du service de compte invalide.");
  EXPECT_EQ(new_requests(), (std::vector<std::string>{"auth/logout jeton-1"}));
  EXPECT_FALSE(is_signed_in(session_));
  auto profile = account_profile(session_, settings());
  ASSERT_TRUE(profile);
  EXPECT_FALSE(profile->has_value());
}

// Blocks handed back by the session's wiping buffers while a test watches.
std::vector<std::string>* wiped_blocks = nullptr;
// Records each released block as "zero:<capacity>" when every byte is zero, otherwise as "NOT
// ZERO".
void note_wipe(const char* block, std::size_t capacity) {
  // Wipes outside a watching test are ignored.
  if (wiped_blocks == nullptr) return;
  const bool zero = std::all_of(block, block + capacity, [](char c) { return c == 0; });
  wiped_blocks->push_back(zero ? "zero:" + std::to_string(capacity) : "NOT ZERO");
}

// The 37-byte first password is saved before watching begins, so its wipe on replacement is
// counted once. The 41-byte second password is wiped at sign-out. No released block may hold
// non-zero bytes.
TEST_F(SiteAccount, TheSavedPasswordIsWipedWhenReplacedAndAtSignOut) {
  const std::string first(37, 'x');
  ASSERT_TRUE(sign_in("aline", first));
  std::vector<std::string> wiped;
  wiped_blocks = &wiped;
  // The observer is set after the first sign-in, so that sign-in's own buffers are not counted.
  set_wipe_observer(note_wipe);

  // The kept copy of a password is the only 37-byte secret in play here.
  ASSERT_TRUE(sign_in("aline", std::string(41, 'y')));
  EXPECT_EQ(std::count(wiped.begin(), wiped.end(), "zero:37"), 1);
  ASSERT_TRUE(account_sign_out(session_, settings()));
  EXPECT_EQ(std::count(wiped.begin(), wiped.end(), "zero:41"), 1);
  EXPECT_EQ(std::count(wiped.begin(), wiped.end(), "NOT ZERO"), 0);

  // Unhooked before the local vector goes out of scope.
  set_wipe_observer(nullptr);
  wiped_blocks = nullptr;
  EXPECT_EQ(saved_password(), "(none)");
}

}  // namespace
}  // namespace valmorin
