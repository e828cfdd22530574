/*
 * Each method holds the mutex of the field it touches. forget_all takes the token lock and then,
 * through forget_password, the password lock, keeping the token-before-password order.
 */
#include "account/account_session.h"

namespace valmorin {

void AccountSession::forget_password() {
  std::lock_guard lock(password_mutex_);
  saved_password_.reset();  // the buffer wipes itself
}

void AccountSession::save_password(std::string_view password) {
  std::lock_guard lock(password_mutex_);
  saved_password_.reset();
  saved_password_.emplace(password);
}

std::optional<SecretBuffer> AccountSession::copy_saved_password() {
  std::lock_guard lock(password_mutex_);
  if (!saved_password_) return std::nullopt;
  // The caller gets its own copy, still usable after the lock is released.
  return saved_password_->copy();
}

void AccountSession::forget_all() {
  std::lock_guard lock(token_mutex_);
  token_.reset();
  forget_password();
}

bool AccountSession::is_signed_in() {
  std::lock_guard lock(token_mutex_);
  return token_.has_value();
}

}  // namespace valmorin
