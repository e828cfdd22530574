/*
 * Tests two UTF-8 helpers: trimming Unicode white space from both ends of a text, and the lossy
 * conversion, whose replacements must agree with the validity check.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace valmorin {
namespace {

// Encodes a code point as one, two or three UTF-8 bytes; every value the tests pass is below
// 0x10000, e.g. 0x2028 gives E2 80 A8.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(TrimUnicodeWhitespace, RemovesEveryWhiteSpaceCharacterAtBothEndsOnly) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    const std::string ws = utf8(c);
    // The two copies at the front show that repeated white space is removed, and the copy between
    // a and b shows that only the ends are trimmed.
    EXPECT_EQ(trim_unicode_whitespace(ws + ws + "a" + ws + "b" + ws), "a" + ws + "b")
        << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(trim_unicode_whitespace(ws), "") << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TrimUnicodeWhitespace, KeepsNeighboursOfWhiteSpaceAndTheByteOrderMark) {
  // Code points next to white-space ones, such as 0x08 and 0x0E around 0x09–0x0D, plus 0xFEFF; the
  // outer space and CRLF are still trimmed.
  const char32_t other[] = {0x08,   0x0E,   0x1F,   0x84,   0x180E, 0x1FFF, 0x200B,
                            0x2027, 0x202A, 0x205E, 0x2060, 0x3001, 0xFEFF};
  for (char32_t c : other) {
    const std::string text = utf8(c) + "a" + utf8(c);
    EXPECT_EQ(trim_unicode_whitespace(" " + text + "\r\n"), text)
        << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TrimUnicodeWhitespace, InvalidBytesAreNotWhiteSpace) {
  // A lone 0xFF and a truncated 0xC2 lead byte stop the trim, and empty input stays empty.
  EXPECT_EQ(trim_unicode_whitespace(" \xFF a \xC2 "), "\xFF a \xC2");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::string lossy;
};

// Each maximal ill-formed subpart becomes one U+FFFD.
TEST(Utf8, LossyReplacesMaximalSubpartsAndValidityAgrees) {
  const std::string R = "\xEF\xBF\xBD";
  // In the standard example, F1 80 80 is a cut-off four-byte sequence and becomes one R, E1 80 and
  // C2 become one R each, the 80 after b becomes one R and the 80 BF after c becomes two.
  const Utf8Case cases[] = {
      {"ascii", "abc", "abc"},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"byte-order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"overlong two-byte", "\xC0\xAF", R + R},
      {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"no lead byte", "\xF5\xFF", R + R},
      {"truncated at the end", "x\xF0\x9F\x98", "x" + R},
      {"truncated before ASCII", "\xE2\x82x", R + "x"},
      {"last valid scalars", "\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.name;
    // Input counts as valid exactly when the lossy form leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.lossy) << c.name;
  }
}

}  // namespace
}  // namespace valmorin
