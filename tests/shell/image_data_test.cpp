/*
 * Checks the PNG helpers on bytes built by the png fixture. is_png tells a PNG from its signature,
 * png_header_size reads width and height only from a whole first IHDR chunk, and png_is_complete
 * accepts only a whole, well-formed file whose inflated image data exactly fills the rows that
 * IHDR implies. Truncations, byte edits and wrong data sizes show each refusal.
 */
#include "shell/image_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_fixture.h"

namespace valmorin {
namespace {

using test::Bytes;
using test::png;

// Takes the bytes by value and edits the copy, so one base file can yield many broken variants;
// at() throws rather than writing past the end.
Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

TEST(ImageData, APngIsToldFromItsFirstBytesAndItsSizeFromItsHeader) {
  // 7 * 301 is seven rows, each a filter byte plus 300 one-byte grey samples.
  const Bytes whole = png(300, 7, 8, 0, 0, 7 * 301);
  EXPECT_TRUE(is_png(whole));
  const auto size = png_header_size(whole);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 300u);
  EXPECT_EQ(size->height, 7u);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case not_png[] = {
      {"a drawing", Bytes(svg.begin(), svg.end())},
      {"too short to be a PNG", Bytes{0x89, 'P', 'N', 'G'}},
      {"a JPEG", Bytes{0xff, 0xd8, 0xff, 0xe0}},
  };
  for (const Case& c : not_png) {
    EXPECT_FALSE(is_png(c.bytes)) << c.what;
    EXPECT_FALSE(png_header_size(c.bytes).has_value()) << c.what;
  }
  // 28 bytes hold the width and height, yet stop one byte before IHDR's 13 data bytes end (8 + 8 +
  // 13 = 29), and that is refused.
  EXPECT_FALSE(png_header_size(Bytes(whole.begin(), whole.begin() + 28)).has_value()) << "header cut";
  // Byte 12 is the first letter of the first chunk's type, so X there puts some other chunk first.
  EXPECT_FALSE(png_header_size(with_byte(whole, 12, 'X')).has_value()) << "another chunk first";
}

TEST(ImageData, AWholePictureIsCompleteAndEveryCutOfItIsNot) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Raw sizes follow the row width plus one filter byte. Ten pixels at one bit need 2 bytes, seven
  // RGBA pixels 28, and two 16-bit RGB pixels 12.
  const Case cases[] = {
      {"grey, one bit", png(10, 3, 1, 0, 0, 3 * (1 + 2))},
      {"RGBA, 8 bits, data over several IDAT chunks", png(7, 5, 8, 6, 0, 5 * (1 + 28), 3)},
      {"RGB, 16 bits", png(2, 2, 16, 2, 0, 2 * (1 + 12))},
      // Adam7 passes of 3 x 3 grey, each row with its filter byte: passes 1
      // and 4 hold one pixel, 2 and 3 none, 5 one row of two, 6 two rows of
      // one, 7 one row of three.
      {"interlaced", png(3, 3, 8, 0, 1, 2 + 2 + 3 + 2 * 2 + 4)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(png_is_complete(c.bytes)) << c.what;
    // Every prefix from 0 to size - 1 is tried, so even a cut inside the closing IEND chunk must
    // read as incomplete.
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      EXPECT_FALSE(png_is_complete(std::span(c.bytes).first(cut))) << c.what << " cut at " << cut;
    }
  }
}

TEST(ImageData, ImageDataThatIsShortLongOrBrokenIsNotComplete) {
  const Bytes whole = png(10, 3, 8, 0, 0, 3 * 11);
  // Of these, IHDR is 12 framing bytes plus 13 of data, and the fixture's tEXt chunk takes 15, or
  // 3 bytes of text.
  const std::size_t idat_body = 8 + 25 + 15 + 8;  // signature, IHDR, tEXt, then IDAT's length and type
  struct Case {
    const char* what;
    Bytes bytes;
    bool complete;
  };
  // IEND is the last 12 bytes, with no data. Byte 8 + 8 + 9 is IHDR's colour type, and 5 is none
  // of PNG's. idat_body - 8 is the top byte of IDAT's big-endian length, so 0x7f makes it at least
  // 0x7f000000. The short and long cases keep every chunk valid, but the inflated data does not
  // fill exactly 3 rows of 11 bytes.
  const Case cases[] = {
      {"whole", whole, true},
      {"bytes after IEND are not read", [&] { Bytes b = whole; b.push_back(0); return b; }(), true},
      {"a row short, every chunk whole", png(10, 3, 8, 0, 0, 2 * 11), false},
      {"a byte short", png(10, 3, 8, 0, 0, 3 * 11 - 1), false},
      {"a row too many", png(10, 3, 8, 0, 0, 4 * 11), false},
      {"broken deflate data", with_byte(whole, idat_body, 0xff), false},
      {"no IEND", Bytes(whole.begin(), whole.end() - 12), false},
      {"IHDR not first", with_byte(whole, 12, 'X'), false},
      {"unknown colour type", with_byte(whole, 8 + 8 + 9, 5), false},
      {"a chunk length past the end", with_byte(whole, idat_body - 8, 0x7f), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(png_is_complete(c.bytes), c.complete) << c.what;
  }
}

}  // namespace
}  // namespace valmorin
