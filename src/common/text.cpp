/*
 * Walks UTF-8 text one character at a time with decode_at, which reports either a code point or
 * the length of an ill-formed piece to skip. Trimming, validation, lossy repair and truncation all
 * advance by that length. An invalid sequence is therefore handled as one unit and never splits a
 * valid character.
 */
#include "common/text.h"

#include <cstddef>
#include <cstdint>

namespace valmorin {

namespace {

// Above U+10FFFF, so no decoded scalar value can equal it.
constexpr char32_t INVALID = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // INVALID for an ill-formed subsequence
  std::size_t length;   // bytes taken: the sequence, or the maximal ill-formed subpart
};

// Decodes the character that starts at `pos` (which is before the end). The
// second byte's range depends on the lead byte (no overlong forms, no
// surrogates, nothing above U+10FFFF); every later byte is 80..BF.
Decoded decode_at(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1};

  std::size_t needed;
  std::uint8_t second_low = 0x80, second_high = 0xBF;
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    // E0 needs A0..BF so no three-byte form encodes below U+0800; ED stops at 9F so U+D800..U+DFFF
    // cannot be formed.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    // F0 needs 90..BF to exclude overlong four-byte forms; F4 stops at 8F to stay at or below
    // U+10FFFF.
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5..FF: one byte, one ill-formed piece.
    return {INVALID, 1};
  }

  std::size_t taken = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    // Text that ends mid-sequence gives INVALID over the bytes seen: "E2 82" at the end is one
    // piece of length 2.
    if (pos + taken >= bytes.size()) return {INVALID, taken};
    const std::uint8_t b = byte(pos + taken);
    const std::uint8_t low = i == 0 ? second_low : 0x80;
    const std::uint8_t high = i == 0 ? second_high : 0xBF;
    // The offending byte is not consumed, so it starts the next character: "E2 41" gives an
    // ill-formed piece of length 1, then "A".
    if (b < low || b > high) return {INVALID, taken};
    value = (value << 6) | (b & 0x3F);
    ++taken;
  }
  return {value, taken};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  // start equal to size means no non-space character has been seen yet; end is just past the last
  // one seen.
  std::size_t start = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (d.code_point == INVALID || !is_white_space(d.code_point)) {
      if (start == text.size()) start = pos;
      end = pos + d.length;
    }
    pos += d.length;
  }
  // Empty or all-white-space text gives an empty view at the start of the text.
  if (start >= end) return text.substr(0, 0);
  return text.substr(start, end - start);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode_at(bytes, pos);
    if (d.code_point == INVALID) return false;
    pos += d.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode_at(bytes, pos);
    if (d.code_point == INVALID) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

std::string truncate_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Each step takes one character or one ill-formed piece: "héllo" with count 2 stops at byte 3,
  // giving "hé".
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) pos += decode_at(text, pos).length;
  return std::string(text.substr(0, pos));
}

}  // namespace valmorin
