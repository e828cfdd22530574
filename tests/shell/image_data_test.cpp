#include "shell/image_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace valmorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append_big_endian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_chunk(Bytes& out, const std::string& type, const Bytes& data) {
  append_big_endian(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  append_big_endian(out, static_cast<std::uint32_t>(::crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

Bytes deflated(const Bytes& raw) {
  Bytes packed(::compressBound(static_cast<uLong>(raw.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  EXPECT_EQ(::compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  packed.resize(size);
  return packed;
}

// A PNG whose image data inflates to `raw_size` bytes, split over IDAT chunks
// of at most `idat_piece` bytes.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour, std::uint8_t interlace,
          std::size_t raw_size, std::size_t idat_piece = 1 << 20) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  append_big_endian(header, width);
  append_big_endian(header, height);
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  append_chunk(out, "IHDR", header);
  append_chunk(out, "tEXt", Bytes{'a', 0, 'b'});
  const Bytes data = deflated(Bytes(raw_size, 0));
  for (std::size_t at = 0; at < data.size(); at += idat_piece) {
    const std::size_t end = std::min(data.size(), at + idat_piece);
    append_chunk(out, "IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  append_chunk(out, "IEND", {});
  return out;
}

// A JPEG's structure (the checker reads markers, not pictures): segments,
// then entropy-coded data with stuffed bytes and a restart marker.
Bytes jpeg() {
  return Bytes{0xff, 0xd8,                                         // start of image
               0xff, 0xe0, 0x00, 0x06, 'J', 'F', 0xff, 0xd9,     // a segment whose body looks like an end
               0xff, 0xc0, 0x00, 0x0b, 8, 0, 2, 0, 2, 1, 1, 0x11, 0,  // frame header
               0xff, 0xda, 0x00, 0x08, 1, 1, 0, 0, 0x3f, 0,      // scan header
               0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56,          // entropy data, a stuffed byte, a restart
               0xff, 0xff, 0xd9};                                 // fill, then end of image
}

Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

TEST(ImageData, EachFormatIsToldFromItsFirstBytes) {
  EXPECT_EQ(image_format_of(png(1, 1, 8, 0, 0, 2)), ImageFormat::png);
  EXPECT_EQ(image_format_of(jpeg()), ImageFormat::jpeg);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  EXPECT_EQ(image_format_of(Bytes(svg.begin(), svg.end())), ImageFormat::drawing);
  EXPECT_EQ(image_format_of(Bytes{0x89, 'P', 'N', 'G'}), ImageFormat::drawing);  // too short to be a PNG
}

TEST(ImageData, AWholePictureIsCompleteAndEveryCutOfItIsNot) {
  struct Case {
    const char* what;
    ImageFormat format;
    Bytes bytes;
  };
  const Case cases[] = {
      {"grey, one bit", ImageFormat::png, png(10, 3, 1, 0, 0, 3 * (1 + 2))},
      {"RGBA, 8 bits, data over several IDAT chunks", ImageFormat::png, png(7, 5, 8, 6, 0, 5 * (1 + 28), 3)},
      {"RGB, 16 bits", ImageFormat::png, png(2, 2, 16, 2, 0, 2 * (1 + 12))},
      // Adam7 passes of 3 x 3 grey, each row with its filter byte: passes 1
      // and 4 hold one pixel, 2 and 3 none, 5 one row of two, 6 two rows of
      // one, 7 one row of three.
      {"interlaced", ImageFormat::png, png(3, 3, 8, 0, 1, 2 + 2 + 3 + 2 * 2 + 4)},
      {"JPEG", ImageFormat::jpeg, jpeg()},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(image_is_complete(c.format, c.bytes)) << c.what;
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      EXPECT_FALSE(image_is_complete(c.format, std::span(c.bytes).first(cut))) << c.what << " cut at " << cut;
    }
  }
}

TEST(ImageData, ImageDataThatIsShortLongOrBrokenIsNotComplete) {
  const Bytes whole = png(10, 3, 8, 0, 0, 3 * 11);
  const std::size_t idat_body = 8 + 25 + 15 + 8;  // signature, IHDR, tEXt, then IDAT's length and type
  struct Case {
    const char* what;
    Bytes bytes;
    bool complete;
  };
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
      {"a JPEG whose scan never ends", Bytes{0xff, 0xd8, 0xff, 0xda, 0x00, 0x02, 0x12, 0x34}, false},
      {"a JPEG with bytes where a marker belongs", Bytes{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02, 0x00, 0xff, 0xd9}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_is_complete(image_format_of(c.bytes), c.bytes), c.complete) << c.what;
  }
}

}  // namespace
}  // namespace valmorin
