#pragma once
#include <string_view>

namespace valmorin {

// The update service's Ed25519 public key as its standard Base64 text followed
// by CR LF; decoded at every check so that a damaged key is reported. Each
// program links its definition: the launcher's is the built-in key
// (valmorin_update_key), the test programs' a key of their own.
extern const std::string_view UPDATE_PUBLIC_KEY;

}  // namespace valmorin
