#pragma once
// Text helpers for UTF-8 strings.
#include <string>
#include <string_view>

namespace valmorin {

// The text without the characters that Unicode classes as White_Space at its
// start and end; white space inside stays. U+FEFF (byte-order mark) is not
// white space. Bytes that are not valid UTF-8 count as other characters.
std::string_view trim_unicode_whitespace(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: each maximal ill-formed subsequence becomes one
// U+FFFD, as the Unicode standard recommends.
std::string utf8_lossy(std::string_view bytes);

}  // namespace valmorin
