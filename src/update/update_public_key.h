#pragma once
#include <string_view>

namespace valmorin {

// The update service's Ed25519 public key as its standard Base64 text followed
// by CR LF; decoded at every check so that a damaged key is reported.
extern const std::string_view UPDATE_PUBLIC_KEY;

}  // namespace valmorin
