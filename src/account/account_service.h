#pragma once
// Where the account service is and how it is reached. The values are fixed
// when the launcher is built and resolved once at start; nothing at run
// time can change them.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin {

inline constexpr std::chrono::milliseconds ACCOUNT_REQUEST_TIMEOUT{20'000};
inline constexpr std::size_t ACCOUNT_RESPONSE_LIMIT = 1'048'576;

struct AccountServiceSettings {
  // The built-in base address, "https://", the host, "/api".
  std::string base;
  // A certificate authority (PEM file) trusted besides the system's store;
  // empty in a release build. Set only by a demo or test build.
  std::string trust_anchor_file;
  // From the start of sending until the last byte of the body; tests shorten it.
  std::chrono::milliseconds timeout = ACCOUNT_REQUEST_TIMEOUT;
};

// The base address without its trailing "/", once it passed the checks: an
// absolute https address with a host and no user name, password, query or
// fragment. No input/output.
Result<std::string> resolve_account_base(std::string_view built_in);

}  // namespace valmorin
