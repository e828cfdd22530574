#pragma once
// The site session: the access token and the site password of the last
// successful sign-in, each behind its own lock, in memory only; every start
// begins signed out. Lock order: the twin operation lock (held by callers in
// the app layer), then the token, then the saved password.
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/secret_buffer.h"

namespace valmorin {

class AccountSession {
 public:
  // The token lock, held for as long as this lives: every request to the
  // account service is made under it, so they run one at a time.
  class TokenLock {
   public:
    std::optional<SecretBuffer>& token() { return session_->token_; }
    // Moves the token out; the session holds none afterwards.
    std::optional<SecretBuffer> take_token() { return std::exchange(session_->token_, std::nullopt); }

   private:
    friend class AccountSession;
    explicit TokenLock(AccountSession& session) : lock_(session.token_mutex_), session_(&session) {}
    std::unique_lock<std::mutex> lock_;
    AccountSession* session_;
  };

  TokenLock lock_token() { return TokenLock(*this); }

  // Each of these takes the saved-password lock briefly; inside the token
  // lock, except copy_saved_password, whose caller holds the twin lock.
  void forget_password();
  void save_password(std::string_view password);
  std::optional<SecretBuffer> copy_saved_password();

  // Whether a token is held, under the token lock.
  bool is_signed_in();

  // Drops the token and the saved password, both wiped, without a word to
  // the service: for the end of the run. Waits for the token lock, so for an
  // account request in flight (each is bounded by its time-out).
  void forget_all();

 private:
  std::mutex token_mutex_;
  std::optional<SecretBuffer> token_;
  std::mutex password_mutex_;
  std::optional<SecretBuffer> saved_password_;
};

}  // namespace valmorin
