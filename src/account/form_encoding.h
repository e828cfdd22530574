#pragma once
// An HTML form's body: application/x-www-form-urlencoded as browsers write it.
#include <span>
#include <string_view>

#include "common/secret_buffer.h"

namespace valmorin {

struct FormPair {
  std::string_view key;
  std::string_view value;
};

// Pairs in the given order joined with "&", key and value with "="; a space
// becomes "+", every byte but ASCII letters, digits and "*-._" becomes "%XX".
// The body may carry a password, so it is built in a wiping buffer sized once.
SecretBuffer encode_form(std::span<const FormPair> pairs);

}  // namespace valmorin
