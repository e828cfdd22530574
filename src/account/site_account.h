#pragma once
// What the launcher does with the site account: sign-in, profile, sign-out,
// and what the twin sessions and the game launch ask of it. Each blocks its
// thread while it talks to the account service, under the session's token lock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "account/account_service.h"
#include "account/account_session.h"
#include "account/profile.h"
#include "common/result.h"
#include "common/secret_buffer.h"

namespace valmorin {

// Sign-in limits, in bytes of UTF-8.
inline constexpr std::size_t LOGIN_LIMIT = 255;  // the login as given must be shorter
inline constexpr std::size_t PASSWORD_LIMIT = 1024;
inline constexpr std::size_t CODE_LIMIT = 64;

// Whether the built-in base address passes its checks; no request is made.
bool account_available(const AccountServiceSettings& service);

// Any previous session is signed out at the service first; a sign-in that
// fails after its input was accepted leaves the player signed out.
Result<Profile> account_login(AccountSession& session, const AccountServiceSettings& service, std::string_view login,
                              std::string_view password, std::string_view code);

// None while signed out, and after the service said the session expired
// (which signs the player out).
Result<std::optional<Profile>> account_profile(AccountSession& session, const AccountServiceSettings& service);

// Clears the session, then tells the service; the player is signed out
// whatever it answers. The caller closes the twin client first.
Result<void> account_sign_out(AccountSession& session, const AccountServiceSettings& service);

// The linked game account with that id, asked of the service on every call;
// the session stays as it was whatever the answer.
Result<GameAccount> fetch_game_account(AccountSession& session, const AccountServiceSettings& service,
                                       std::uint64_t id);

std::optional<SecretBuffer> copy_saved_password(AccountSession& session);
bool is_signed_in(AccountSession& session);

}  // namespace valmorin
