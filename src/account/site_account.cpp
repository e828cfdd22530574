/*
 * Carries out the site account operations against the account service through form-encoded
 * requests. Each one holds the session's token lock from its start to its return. Sign-in drops
 * the saved password and signs out any earlier token, then authenticates, keeps the new token and
 * fetches the profile. It signs the new token out again if that fetch or its reading fails. The
 * profile, sign-out and game account operations reuse the held token. The site password is saved
 * only after a sign-in that went all the way through.
 */
#include "account/site_account.h"

#include <string>

#include "account/account_request.h"
#include "account/account_texts.h"
#include "common/text.h"

namespace valmorin {

namespace {

Error failure(std::string_view text) { return fail(std::string(text)); }

// The token is the only pair in the form, under the key access_token.
Result<WipingJson> post_with_token(const AccountServiceSettings& service, std::string_view path,
                                       const SecretBuffer& token) {
  const FormPair form[] = {{"access_token", token.view()}};
  return account_request(service, path, form);
}

// Tells the service that a token is dropped; its answer does not matter.
void sign_out_quietly(const AccountServiceSettings& service, std::optional<SecretBuffer> token) {
  // The result is dropped; the token was already taken from the session, so the player is signed
  // out locally whatever the service answers.
  if (token) (void)post_with_token(service, "auth/logout", *token);
}

// The access token of a sign-in answer, in a wiping buffer; the answer's own
// copy is wiped at once (the rest of the answer is wiped when released). A
// top-level member, usable or not, wins over `data`'s.
std::optional<SecretBuffer> take_access_token(WipingJson& answer) {
  // candidate points into the answer itself, so its string can be wiped in place after the copy.
  WipingJson* candidate = nullptr;
  if (answer.is_object()) {
    if (auto top = answer.find("access_token"); top != answer.end()) {
      candidate = &*top;
    } else if (auto data = answer.find("data"); data != answer.end() && data->is_object()) {
      if (auto inner = data->find("access_token"); inner != data->end()) candidate = &*inner;
    }
  }
  // A missing or non-string token gives none and wipes nothing.
  if (candidate == nullptr || !candidate->is_string()) return std::nullopt;
  const auto& text = candidate->get_ref<const WipingString&>();
  std::optional<SecretBuffer> token;
  // An empty string is still wiped but gives no token, so the sign-in then fails with NO_TOKEN.
  if (!text.empty()) token.emplace(text);
  wipe_json_string(*candidate);
  return token;
}

// The trimmed login must not be empty, but the limit applies to the login as given: 255 bytes is
// refused, 254 passes. The password is never trimmed.
bool input_accepted(std::string_view login, std::string_view password, std::string_view code) {
  return !trim_unicode_whitespace(login).empty() && !password.empty() && login.size() < LOGIN_LIMIT &&
         password.size() <= PASSWORD_LIMIT && code.size() <= CODE_LIMIT;
}

}  // namespace

bool account_available(const AccountServiceSettings& service) { return resolve_account_base(service.base).ok(); }

Result<Profile> account_login(AccountSession& session, const AccountServiceSettings& service, std::string_view login,
                              std::string_view password, std::string_view code) {
  if (!input_accepted(login, password, code)) return failure(account_text::INPUT_REFUSED);

  auto held = session.lock_token();
  // The saved password goes before any request, so a sign-in that fails at any later step leaves
  // none behind.
  session.forget_password();
  sign_out_quietly(service, held.take_token());

  const FormPair credentials[] = {
      {"email", trim_unicode_whitespace(login)}, {"password", password}, {"code", code}};
  // The service gets the trimmed login under the key email.
  auto answer = account_request(service, "auth/authenticate", credentials);
  if (!answer) return std::move(answer).take_error();
  auto token = take_access_token(*answer);
  if (!token) return failure(account_text::NO_TOKEN);
  held.token() = std::move(*token);

  // The profile is asked for at once with the new token; each failure from here on signs that
  // token out.
  auto profile_answer = post_with_token(service, "launcher/profile", *held.token());
  if (!profile_answer) {
    sign_out_quietly(service, held.take_token());
    return std::move(profile_answer).take_error();
  }
  auto profile = read_profile(*profile_answer);
  if (!profile) {
    sign_out_quietly(service, held.take_token());
    return failure(account_text::PROFILE_INVALID);
  }
  // Saved only once the token and a readable profile are both in hand.
  session.save_password(password);
  return std::move(*profile);
}

Result<std::optional<Profile>> account_profile(AccountSession& session, const AccountServiceSettings& service) {
  auto held = session.lock_token();
  if (!held.token()) return std::optional<Profile>();
  auto answer = post_with_token(service, "launcher/profile", *held.token());
  if (!answer) {
    // Only the session-expired text clears the session; any other failure is passed on with the
    // token and password kept.
    if (answer.error() != account_text::SESSION_EXPIRED) return std::move(answer).take_error();
    // The service dropped the session itself: nothing to sign out there.
    held.take_token();
    session.forget_password();
    return std::optional<Profile>();
  }
  auto profile = read_profile(*answer);
  // An unreadable profile leaves the session as it was.
  if (!profile) return failure(account_text::PROFILE_INVALID);
  return std::optional<Profile>(std::move(*profile));
}

Result<void> account_sign_out(AccountSession& session, const AccountServiceSettings& service) {
  auto held = session.lock_token();
  session.forget_password();
  // Password and token go before the request, so the session is empty even when the logout request
  // fails.
  std::optional<SecretBuffer> token = held.take_token();
  if (!token) return {};
  auto answer = post_with_token(service, "auth/logout", *token);
  if (!answer) return std::move(answer).take_error();
  return {};
}

Result<GameAccount> fetch_game_account(AccountSession& session, const AccountServiceSettings& service,
                                       std::uint64_t id) {
  auto held = session.lock_token();
  if (!held.token()) return failure(account_text::SIGN_IN_FIRST);
  // The profile is fetched again on every call. A session-expired answer here is passed on without
  // clearing the session, unlike in account_profile.
  auto answer = post_with_token(service, "launcher/profile", *held.token());
  if (!answer) return std::move(answer).take_error();
  auto profile = read_profile(*answer);
  if (!profile) return failure(account_text::PROFILE_INVALID);
  if (profile->game_accounts) {
    for (GameAccount& account : *profile->game_accounts) {
      // The first account with that id is the one returned.
      if (account.id == id) return std::move(account);
    }
  }
  return failure(account_text::GAME_ACCOUNT_NOT_LINKED);
}

std::optional<SecretBuffer> copy_saved_password(AccountSession& session) { return session.copy_saved_password(); }

bool is_signed_in(AccountSession& session) { return session.is_signed_in(); }

}  // namespace valmorin
