#pragma once
// Text helpers for UTF-8 strings.
#include <cstddef>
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

// The first `count` characters (Unicode scalar values) of the text, never a
// cut one; the whole text when it is not longer. An ill-formed byte sequence
// counts as one character.
std::string truncate_chars(std::string_view text, std::size_t count);

}  // namespace valmorin
