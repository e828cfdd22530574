/*
 * Validates a main login by length, then by the twin suffix, then by allowed bytes, giving the
 * same message for every broken rule.
 */
#include "twins/main_login.h"

#include <string>

namespace valmorin {

namespace {

constexpr char INVALID_MAIN_LOGIN[] = "Nom de compte principal invalide ; n’utilisez pas le suffixe .jumeau ici.";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_twin_suffix(std::string_view login) {
  if (login.size() < TWIN_LOGIN_SUFFIX.size()) return false;
  // The tail is lowered in ASCII only, so "X.JUMEAU" matches while non-ASCII bytes are left as
  // they are.
  std::string tail(login.substr(login.size() - TWIN_LOGIN_SUFFIX.size()));
  for (char& c : tail) c = ascii_lower(c);
  return tail == TWIN_LOGIN_SUFFIX;
}

bool allowed_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
         c == '.' || c == '-';
}

}  // namespace

Result<void> check_main_login(std::string_view login) {
  // The length is checked first, so an empty or over-long login fails before the other checks.
  if (login.empty() || login.size() > MAX_LOGIN_BYTES) return fail(INVALID_MAIN_LOGIN);
  if (ends_with_twin_suffix(login)) return fail(INVALID_MAIN_LOGIN);
  for (char c : login) {
    if (!allowed_byte(c)) return fail(INVALID_MAIN_LOGIN);
  }
  return {};
}

}  // namespace valmorin
