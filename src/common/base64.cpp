/*
 * Decodes and encodes padded standard Base64. The decoder checks a stray final byte first, then
 * decodes each complete group before the last through a 256-entry table, then decodes the last
 * group apart with its padding and trailing bits. Each fault returns at once with the offset where
 * it was found. The encoder writes whole three-byte groups as four symbols and pads a rest of one
 * or two bytes.
 */
#include "common/base64.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace valmorin {

namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char PAD = '=';
constexpr std::uint8_t NOT_A_SYMBOL = 0xFF;

// Bytes outside the alphabet, "=" included, keep NOT_A_SYMBOL, so one lookup both checks a byte
// and gives its value.
constexpr std::array<std::uint8_t, 256> make_symbol_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(NOT_A_SYMBOL);
  for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
    values[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}

constexpr std::array<std::uint8_t, 256> SYMBOL_VALUES = make_symbol_values();

std::uint8_t symbol_value(unsigned char byte) { return SYMBOL_VALUES[byte]; }

Error invalid_symbol(unsigned char byte, std::size_t offset) {
  return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
              ".");
}

}  // namespace

// The order of the checks decides which fault is reported, so it is kept as
// it is: a stray byte at the very end first, then the complete groups before
// the last one, then the last group with its padding, length, padding count
// and trailing bits.
Result<std::vector<unsigned char>> base64_decode(std::string_view text) {
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t n = text.size();
  const std::size_t rem = n % 4;

  if (rem == 1) {
    const unsigned char last = byte_at(n - 1);
    if (last != PAD && symbol_value(last) == NOT_A_SYMBOL) return invalid_symbol(last, n - 1);
  }

  // The last group, complete or not, may carry padding: it is decoded apart.
  const std::size_t tail_taken = rem + (rem == 0 ? 4 : 0);
  // With n = 10, rem is 2 and the loop below decodes bytes 0 to 7 only. With n = 8, the last four
  // bytes still form the tail, so a padded final group is handled there. Below 4 bytes, the whole
  // text is the tail.
  const std::size_t suffix_start = n > tail_taken ? n - tail_taken : 0;

  std::vector<unsigned char> out;
  // The three spare bytes cover what the tail adds.
  out.reserve(n / 4 * 3 + 3);
  for (std::size_t group = 0; group < suffix_start; group += 4) {
    std::uint32_t bits = 0;
    for (std::size_t i = group; i < group + 4; ++i) {
      const std::uint8_t value = symbol_value(byte_at(i));
      if (value == NOT_A_SYMBOL) return invalid_symbol(byte_at(i), i);
      bits = (bits << 6) | value;
    }
    out.push_back(static_cast<unsigned char>(bits >> 16));
    out.push_back(static_cast<unsigned char>(bits >> 8));
    out.push_back(static_cast<unsigned char>(bits));
  }

  std::uint32_t bits = 0;
  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_padding_offset = 0;
  std::size_t last_symbol_offset = 0;
  for (std::size_t i = suffix_start; i < n; ++i) {
    const unsigned char b = byte_at(i);
    if (b == PAD) {
      // At least two symbols must come before any padding in the last group.
      if (i - suffix_start < 2) return invalid_symbol(PAD, i);
      if (padding == 0) first_padding_offset = i;
      ++padding;
      continue;
    }
    // A symbol after padding is reported at the first padding byte, not at its own offset.
    if (padding > 0) return invalid_symbol(PAD, first_padding_offset);
    const std::uint8_t value = symbol_value(b);
    if (value == NOT_A_SYMBOL) return invalid_symbol(b, i);
    bits = (bits << 6) | value;
    last_symbol_offset = i;
    ++symbols;
  }

  // "QUJD" then "Q" gives "Invalid input length: 5", the count of symbols read.
  if (n > 0 && symbols < 2) {
    return fail("Invalid input length: " + std::to_string(suffix_start + symbols));
  }
  // "QQ" and "QQ=" both fail here: the padding must fill the group to four.
  if ((padding + symbols) % 4 != 0) return fail("Invalid padding");
  if (n == 0) return out;

  // 2, 3 or 4 symbols hold 1, 2 or 3 bytes; the bits left over must be zero.
  const std::size_t unused_bits = symbols * 6 % 8;
  // For "QQ==", the 12 bits are 1040, and their low 4 bits are zero; shifting them off leaves 65,
  // the single decoded byte.
  if ((bits & ((1u << unused_bits) - 1)) != 0) {
    return fail("Invalid last symbol " + std::to_string(byte_at(last_symbol_offset)) + ", offset " +
                std::to_string(last_symbol_offset) + ".");
  }
  bits >>= unused_bits;
  const std::size_t bytes = symbols * 6 / 8;
  // k counts down, so the high byte comes out first.
  for (std::size_t k = bytes; k-- > 0;) {
    out.push_back(static_cast<unsigned char>(bits >> (8 * k)));
  }
  return out;
}

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  append_base64(bytes, out);
  return out;
}

void append_base64(std::span<const unsigned char> bytes, std::string& out) {
  // Four symbols for each started group of three bytes, padding included.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t bits =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += ALPHABET[(bits >> shift) & 0x3F];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t bits = std::uint32_t{bytes[i]} << 16;
    if (left == 2) bits |= std::uint32_t{bytes[i + 1]} << 8;
    out += ALPHABET[(bits >> 18) & 0x3F];
    out += ALPHABET[(bits >> 12) & 0x3F];
    // One leftover byte gives two symbols and "==", while two leftover bytes give three symbols
    // and "=".
    out += left == 2 ? ALPHABET[(bits >> 6) & 0x3F] : static_cast<char>(PAD);
    out += static_cast<char>(PAD);
  }
}

}  // namespace valmorin
