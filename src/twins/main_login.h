#pragma once
// The rules for the main game account's login that a twin client is started
// for; the twin's own login is the main one with ".jumeau" appended, made by
// the client.
#include <cstddef>
#include <string_view>

#include "common/result.h"

namespace valmorin {

inline constexpr std::size_t MAX_LOGIN_BYTES = 50;
inline constexpr std::string_view TWIN_LOGIN_SUFFIX = ".jumeau";
// The longest main login whose twin login still fits in MAX_LOGIN_BYTES.
inline constexpr std::size_t MAX_TWIN_BASE_LOGIN = MAX_LOGIN_BYTES - TWIN_LOGIN_SUFFIX.size();

// 1 to MAX_LOGIN_BYTES bytes, not ending in the suffix in any letter case,
// only ASCII letters and digits, "_", "@", "." and "-"; the one message for
// every broken rule.
Result<void> check_main_login(std::string_view login);

}  // namespace valmorin
