/*
 * Checks decode_png in two ways. Each PNG colour type and bit depth, with tRNS transparency, a
 * palette and Adam7 interlacing, must come out as 8-bit RGBA. Hostile files must be answered
 * within ten seconds of processor time, with the outcome or refusal each case names: files that
 * are not PNG, compression bombs in ancillary or image-data chunks, floods of unknown chunks, and
 * pictures at or past the size bounds. After each one a small picture must still decode correctly.
 */
#include "shell/png_decoder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "png_fixture.h"

namespace valmorin {
namespace {

using test::Bytes;
using test::Chunk;
using test::png_file;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Rows of a 2 x 2 picture, each with its filter byte (none).
Bytes two_rows(const Bytes& first, const Bytes& second) {
  // The first row's filter byte 0 comes first, and another 0 goes before the second row.
  Bytes raw{0};
  raw.insert(raw.end(), first.begin(), first.end());
  raw.push_back(0);
  raw.insert(raw.end(), second.begin(), second.end());
  return raw;
}

TEST(PngDecoder, EveryColourTypeAndDepthBecomesEightBitRgba) {
  struct Case {
    const char* what;
    Bytes file;
    Bytes rgba;  // the four pixels, row by row
  };
  // At one bit, 0b10000000 makes the first pixel white and the second black. tRNS {0, 0} makes
  // grey 0 fully transparent, and the palette's tRNS gives alpha 128 to index 0 only, leaving the
  // rest opaque. Grey and alpha repeats the grey into R, G and B. In 16-bit samples 0x8080 becomes
  // 128 and 0xffff becomes 255.
  const Case cases[] = {
      {"grey, one bit", png_file(2, 2, 1, 0, 0, two_rows({0b10000000}, {0b01000000})),
       {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey, 8 bits, with a transparent grey",
       png_file(2, 2, 8, 0, 0, two_rows({0, 200}, {50, 0}), {Chunk{"tRNS", {0, 0}}}),
       {0, 0, 0, 0, 200, 200, 200, 255, 50, 50, 50, 255, 0, 0, 0, 0}},
      {"palette with transparency",
       png_file(2, 2, 8, 3, 0, two_rows({0, 1}, {2, 1}),
                {Chunk{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, Chunk{"tRNS", {128}}}),
       {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255}},
      {"grey and alpha, 8 bits", png_file(2, 2, 8, 4, 0, two_rows({10, 20, 30, 40}, {50, 60, 70, 80})),
       {10, 10, 10, 20, 30, 30, 30, 40, 50, 50, 50, 60, 70, 70, 70, 80}},
      {"RGB, 16 bits, scaled to 8",
       png_file(2, 2, 16, 2, 0,
                two_rows({0xff, 0xff, 0, 0, 0x80, 0x80, 0, 0, 0, 0, 0, 0}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})),
       {255, 0, 128, 255, 0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
      // Adam7 over 2 x 2: the first pass holds (0, 0), the sixth (1, 0), the
      // seventh the second row.
      {"RGBA, 8 bits, interlaced",
       png_file(2, 2, 8, 6, 1, {0, 1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9, 10, 11, 12, 13, 14, 15, 16}),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    auto decoded = decode_png(c.file);
    ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error();
    EXPECT_EQ(decoded->width, 2u) << c.what;
    EXPECT_EQ(decoded->height, 2u) << c.what;
    EXPECT_EQ(decoded->pixels, c.rgba) << c.what;
  }
}

// Random bytes: they do not deflate, so the decoder has the most to do.
Bytes noise(std::size_t size) {
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Every row of `width` RGBA pixels at 16 bits, with its filter byte, of noise.
Bytes noisy_rows(std::uint32_t width, std::uint32_t height) {
  // Each row is a filter byte, then width * 8 bytes: four 16-bit samples per pixel.
  Bytes raw = noise(std::size_t{height} * (1 + width * 8));
  // The filter byte becomes y % 5, so the rows cycle through the five PNG filter types 0 to 4.
  for (std::uint32_t y = 0; y < height; ++y) raw[std::size_t{y} * (1 + width * 8)] = static_cast<std::uint8_t>(y % 5);
  return raw;
}

// One picture of a pixel with `chunk` before its image data.
Bytes one_pixel_with(std::vector<Chunk> chunks) { return png_file(1, 1, 8, 0, 0, {0, 0}, chunks); }

// Each chunk is empty, 12 bytes of length, type and CRC. Its lowercase first letter marks it
// ancillary, so the decoder may skip it. 1.3 million of them come to 15.6 million bytes, under the
// file bound.
Bytes many_small_chunks(std::size_t count) {
  Bytes file = one_pixel_with({});
  Bytes chunks;
  for (std::size_t i = 0; i < count; ++i) test::append_chunk(chunks, "prVt", {});
  // Offset 33 is the 8-byte signature plus IHDR's 25 bytes.
  file.insert(file.begin() + 33, chunks.begin(), chunks.end());  // after the header chunk
  return file;
}

// A drawing of `count` elements, each using the one before.
std::string chained_uses(int count) {
  // Each use refers to the element before it, so the chain is as deep as count.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                    "<rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int i = 1; i < count; ++i) {
    svg += "<use id=\"u" + std::to_string(i) + "\" xlink:href=\"#u" + std::to_string(i - 1) + "\"/>";
  }
  return svg + "</svg>";
}

std::string one_filter(const std::string& filter) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><filter id=\"f\">" + filter +
         "</filter><rect width=\"64\" height=\"64\" filter=\"url(#f)\"/></svg>";
}

// A progressive JPEG's start, then the same scan header over and over.
Bytes many_scans(std::size_t count) {
  // 0xff 0xd8 opens a JPEG and 0xff 0xc2 a progressive frame header; each repeated 0xff 0xda opens
  // a scan header. 1.4 million scans of 11 bytes come to 15.4 million bytes, under the file bound.
  Bytes jpeg{0xff, 0xd8, 0xff, 0xc2, 0x00, 0x0b, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
  for (std::size_t i = 0; i < count; ++i) jpeg.insert(jpeg.end(), {0xff, 0xda, 0x00, 0x08, 1, 1, 0, 0, 0, 0x10, 0x00});
  jpeg.insert(jpeg.end(), {0xff, 0xd9});
  return jpeg;
}

TEST(PngDecoder, HostilePicturesAreAnsweredWithinTheirBoundAndTheNextPictureStillDecodes) {
  // None of these drawings starts with the PNG signature, so each must be refused as NOT_PNG.
  const std::string svg_chain = chained_uses(100000);
  const std::string convolve = one_filter("<feConvolveMatrix order=\"50\" kernelMatrix=\"" + [] {
    std::string kernel;
    for (int i = 0; i < 2500; ++i) kernel += "1 ";
    return kernel;
  }() + "\"/>");
  const std::string turbulence = one_filter("<feTurbulence baseFrequency=\"0.05\" numOctaves=\"1000000\"/>");
  const Bytes bomb = test::zlib_bomb(15 << 20);
  ASSERT_GE(bomb.size(), (15u << 20) - 2048);  // about a thousand times as many bytes inflated
  // zTXt holds a keyword, a nul, compression method 0, then the zlib stream.
  Bytes compressed_text = text_bytes(std::string("Comment") + '\0' + '\0');
  compressed_text.insert(compressed_text.end(), bomb.begin(), bomb.end());
  // iTXt holds a keyword, a nul, compression flag 1, method 0, an empty language tag and an empty
  // translated keyword, each ending in a nul, then the stream.
  Bytes international_text = text_bytes(std::string("XML:com.adobe.xmp") + '\0' + '\1' + '\0' + '\0' + '\0');
  international_text.insert(international_text.end(), bomb.begin(), bomb.end());
  // iCCP holds a profile name, a nul, compression method 0, then the compressed profile.
  Bytes profile = text_bytes(std::string("icc") + '\0' + '\0');
  profile.insert(profile.end(), bomb.begin(), bomb.end());

  const std::string NOT_PNG = "Image illisible : seul le format PNG est pris en charge";
  const std::string CUT = "Image illisible : données incomplètes ou corrompues";
  struct Case {
    const char* what;
    Bytes file;
    std::string refusal;  // empty: taken
  };
  // Bombs in ancillary chunks must not keep the one pixel from decoding, while the same bomb in
  // IDAT is refused as CUT. An uppercase first letter marks CRIT critical, so it cannot be
  // skipped. The largest picture is 1024 × 1024; one more row makes 1024 × 1025 = 1049600 pixels,
  // over 1048576.
  const Case cases[] = {
      {"a drawing of 100,000 chained uses", text_bytes(svg_chain), NOT_PNG},
      {"a drawing with a convolution of order 50", text_bytes(convolve), NOT_PNG},
      {"a drawing with a million octaves of turbulence", text_bytes(turbulence), NOT_PNG},
      {"a progressive JPEG of 1.4 million scans", many_scans(1400000), NOT_PNG},
      {"a compressed text that inflates to 15 GiB", one_pixel_with({Chunk{"zTXt", compressed_text}}), ""},
      {"an international text that inflates to 15 GiB", one_pixel_with({Chunk{"iTXt", international_text}}), ""},
      {"a colour profile that inflates to 15 GiB", one_pixel_with({Chunk{"iCCP", profile}}), ""},
      {"1.3 million chunks the decoder does not know", many_small_chunks(1300000), ""},
      {"image data that inflates to 15 GiB", [&] {
         // The bomb's IDAT goes in ahead of the fixture's own image data.
         Bytes file = one_pixel_with({});
         Bytes idat;
         test::append_chunk(idat, "IDAT", bomb);
         file.insert(file.begin() + 33, idat.begin(), idat.end());  // after the header chunk
         return file;
       }(), CUT},
      {"an unknown critical chunk", one_pixel_with({Chunk{"CRIT", {1, 2, 3}}}), "Image illisible : "},
      {"noise at the largest size, interlaced", png_file(1024, 1024, 16, 6, 1, [] {
         // Adam7 rows of 16-bit RGBA noise: the raw size the passes add up to.
         Bytes raw;
         // Per pass, columns are ceil((1024 - X0) / DX) and rows ceil((1024 - Y0) / DY). Pass 1
         // gives (1024 + 7) / 8 = 128 columns and rows; pass 7 gives 1024 columns and (1024 - 1 +
         // 1) / 2 = 512 rows.
         constexpr unsigned X0[] = {0, 4, 0, 2, 0, 1, 0}, DX[] = {8, 8, 4, 4, 2, 2, 1};
         constexpr unsigned Y0[] = {0, 0, 4, 0, 2, 0, 1}, DY[] = {8, 8, 8, 4, 4, 2, 2};
         for (int pass = 0; pass < 7; ++pass) {
           const Bytes rows = noisy_rows((1024 - X0[pass] + DX[pass] - 1) / DX[pass], (1024 - Y0[pass] + DY[pass] - 1) / DY[pass]);
           raw.insert(raw.end(), rows.begin(), rows.end());
         }
         return raw;
       }()), ""},
      {"one row over the largest size", png_file(1024, 1025, 8, 0, 0, Bytes(1025 * 1025, 0)),
       "Image trop grande : 1024 × 1025 pixels (1048576 pixels au plus)"},
      {"a byte over the largest file", Bytes(MAX_IMAGE_FILE_BYTES + 1, 0),
       "Image trop lourde : les octets dépassent 16 Mio"},
  };
  // A 2 × 1 RGB picture: a filter byte, then two three-byte pixels, which come back with alpha 255
  // added.
  const Bytes small = png_file(2, 1, 8, 2, 0, {0, 1, 2, 3, 4, 5, 6});
  for (const Case& c : cases) {
    // No case goes more than one byte past the file bound, so each fits what a caller can pass.
    ASSERT_LE(c.file.size(), MAX_IMAGE_FILE_BYTES + 1) << c.what;
    // std::clock counts the process's processor time, not wall time.
    const std::clock_t start = std::clock();
    auto decoded = decode_png(c.file);
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    // Each takes milliseconds; decoded in full, the hostile ones took minutes
    // to hours. Ample for a slow sanitizer build.
    EXPECT_LT(seconds, 10.0) << c.what;
    if (c.refusal.empty()) {
      EXPECT_TRUE(decoded.ok()) << c.what << ": " << decoded.error();
    } else {
      ASSERT_FALSE(decoded.ok()) << c.what;
      // Only the refusal's opening is compared, so "Image illisible : " accepts any reason; the
      // next line requires some reason after it.
      EXPECT_EQ(decoded.error().substr(0, c.refusal.size()), c.refusal) << c.what;
      EXPECT_GT(decoded.error().size(), std::string("Image illisible : ").size()) << c.what;
    }
    auto next = decode_png(small);
    ASSERT_TRUE(next.ok()) << "after " << c.what << ": " << next.error();
    EXPECT_EQ(next->pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 255})) << "after " << c.what;
  }
}

}  // namespace
}  // namespace valmorin
