// The page's pictures, window icons and music are committed binaries made by
// ui/tools; the page's styles and the window assume their exact sizes and
// formats, so a regenerated file that drifts must fail here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace valmorin {
namespace {

// Reads the four bytes at at as a big-endian number, e.g. 00 00 00 0D gives 13; callers check the
// length first.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

enum class Alpha { optional, required };

// Empty when `png` is an 8-bit, non-interlaced RGB/RGBA PNG of the given size
// whose data ends with IEND; otherwise what is wrong.
std::string png_fault(std::string_view png, std::uint32_t width, std::uint32_t height, Alpha alpha) {
  static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  // 45 bytes is the least a PNG can be: 8 signature bytes, a 25-byte IHDR chunk (length, type, 13
  // data bytes and CRC) and the 12-byte IEND chunk.
  if (png.size() < 8 + 25 + 12 || png.substr(0, 8) != signature) return "not a PNG";
  // IHDR's length sits at byte 8 and its type at byte 12, and its data starts at byte 16 with the
  // width, then the height.
  if (be32(png, 8) != 13 || png.substr(12, 4) != "IHDR") return "IHDR is not the first chunk";
  const std::uint32_t w = be32(png, 16), h = be32(png, 20);
  if (w != width || h != height) {
    return "size " + std::to_string(w) + "x" + std::to_string(h) + ", expected " + std::to_string(width) + "x" +
           std::to_string(height);
  }
  // After width and height come bit depth, colour type, compression and filter, then interlace at
  // byte 28; no CRC is checked.
  const auto depth = std::uint8_t(png[24]), colour = std::uint8_t(png[25]), interlace = std::uint8_t(png[28]);
  if (depth != 8) return "bit depth " + std::to_string(depth);
  if (colour != 2 && colour != 6) return "colour type " + std::to_string(colour) + " is not RGB or RGBA";
  if (alpha == Alpha::required && colour != 6) return "no alpha channel";
  if (interlace != 0) return "interlaced";
  // The length is given because the literal starts with NUL bytes, which would end a plain C
  // string.
  static constexpr std::string_view iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  if (png.substr(png.size() - 12) != iend) return "does not end with IEND";
  return {};
}

// Empty when the first frame after any ID3v2 tag is MPEG-1 Layer III at
// 48 kHz and a second frame header follows exactly one frame later.
std::string mp3_fault(std::string_view mp3) {
  std::size_t at = 0;
  if (mp3.size() >= 10 && mp3.substr(0, 3) == "ID3") {
    std::size_t size = 0;
    // ID3v2 sizes keep 7 bits per byte in bytes 6–9, so 00 00 00 05 is 5 and the frame starts at
    // 10 + 5 = 15; flag 0x10 in byte 5 adds a 10-byte footer.
    for (int i = 6; i < 10; ++i) size = (size << 7) | (std::uint8_t(mp3[i]) & 0x7f);
    const bool footer = (std::uint8_t(mp3[5]) & 0x10) != 0;
    at = 10 + size + (footer ? 10 : 0);
  }
  if (mp3.size() < at + 4) return "no frame after the tag";
  const std::uint32_t h = be32(mp3, at);
  // The top 11 bits must all be set to mark a frame.
  if ((h >> 21) != 0x7ff) return "no frame sync at byte " + std::to_string(at);
  // Version bits 3 mean MPEG-1, layer bits 1 mean Layer III, and sample-rate index 1 means 48 kHz
  // for MPEG-1.
  if (((h >> 19) & 3) != 3) return "not MPEG-1";
  if (((h >> 17) & 3) != 1) return "not Layer III";
  if (((h >> 10) & 3) != 1) return "not 48 kHz";
  static constexpr int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  const int rate = kbps[(h >> 12) & 15];
  if (rate == 0) return "free or invalid bit rate";
  // Frame length is 144 × bit rate / sample rate plus the padding bit: 192 kbit/s gives 144 ×
  // 192000 / 48000 = 576 bytes.
  const std::size_t frame = 144 * std::size_t(rate) * 1000 / 48000 + ((h >> 9) & 1);
  if (mp3.size() < at + frame + 4 || (be32(mp3, at + frame) >> 21) != 0x7ff) return "no second frame";
  return {};
}

std::string source_file(const std::string& relative) {
  // On a read failure the error is recorded and empty text is returned, which png_fault then
  // reports as not a PNG.
  auto bytes = platform::read_whole_file(std::string(VALMORIN_TEST_SOURCE_DIR) + "/ui/" + relative);
  EXPECT_TRUE(bytes.ok()) << relative << ": " << (bytes.ok() ? "" : bytes.error());
  return bytes.ok() ? *bytes : std::string();
}

TEST(AssetFiles, PicturesHaveTheirSizesAndFormats) {
  struct Case {
    std::string path;
    std::uint32_t width, height;
    Alpha alpha;
  };
  std::vector<Case> cases = {
      {"assets/hero.png", 1430, 405, Alpha::optional},     {"assets/news.png", 650, 191, Alpha::optional},
      {"assets/community.png", 673, 191, Alpha::optional}, {"assets/logo.png", 380, 188, Alpha::required},
      {"assets/crest.png", 100, 106, Alpha::optional},     {"assets/album.png", 123, 131, Alpha::optional},
  };
  // Twelve classes, each with an f and an m picture of 30 × 30.
  for (int n = 1; n <= 12; ++n) {
    for (const char* sex : {"f", "m"}) {
      cases.push_back({"assets/classes/" + std::to_string(n) + "_" + sex + ".png", 30, 30, Alpha::optional});
    }
  }
  // Window icons are square and must have an alpha channel.
  for (std::uint32_t side : {16u, 24u, 32u, 48u, 64u, 256u}) {
    cases.push_back({"icons/icon-" + std::to_string(side) + ".png", side, side, Alpha::required});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(png_fault(source_file(c.path), c.width, c.height, c.alpha), "") << c.path;
  }
}

TEST(AssetFiles, MusicTrackStartsWithAnMpeg1Layer3FrameAt48kHz) {
  EXPECT_EQ(mp3_fault(source_file("audio/valmori.mp3")), "");
}

// The two readers must refuse what the page could not use, or the checks
// above would prove nothing.
TEST(AssetFiles, ReadersRefuseWrongHeaders) {
  using namespace std::string_literals;
  const std::string signature = "\x89PNG\r\n\x1a\n"s;
  // Builds the smallest PNG that png_fault accepts, 30 × 30 (0x1e) and 45 bytes long, with a CRC
  // field that png_fault never reads.
  const auto ihdr = [&](std::uint8_t depth, std::uint8_t colour, std::uint8_t interlace) {
    return signature + "\0\0\0\x0dIHDR"s + "\0\0\0\x1e\0\0\0\x1e"s + char(depth) + char(colour) + "\0\0"s +
           char(interlace) + "CRC!"s + "\0\0\0\0IEND\xae\x42\x60\x82"s;
  };
  EXPECT_EQ(png_fault(ihdr(8, 6, 0), 30, 30, Alpha::required), "");
  EXPECT_EQ(png_fault(ihdr(8, 6, 0), 30, 31, Alpha::optional), "size 30x30, expected 30x31");
  EXPECT_EQ(png_fault(ihdr(16, 6, 0), 30, 30, Alpha::optional), "bit depth 16");
  EXPECT_EQ(png_fault(ihdr(8, 3, 0), 30, 30, Alpha::optional), "colour type 3 is not RGB or RGBA");
  EXPECT_EQ(png_fault(ihdr(8, 2, 0), 30, 30, Alpha::required), "no alpha channel");
  EXPECT_EQ(png_fault(ihdr(8, 2, 1), 30, 30, Alpha::optional), "interlaced");
  // The first 45 bytes are the whole image, so the 12 added characters take IEND's place at the
  // end.
  EXPECT_EQ(png_fault(ihdr(8, 2, 0).substr(0, 45) + "truncated!!!", 30, 30, Alpha::optional),
            "does not end with IEND");

  // 192 kbit/s at 48 kHz: 576-byte frames.
  const auto frames = [](std::string header) {
    std::string one = header + std::string(576 - 4, '\0');
    return one + one;
  };
  // FB sets MPEG-1 and Layer III; B4 holds bit-rate index 11 (192 kbit/s) and sample-rate index 1
  // (48 kHz).
  const std::string mpeg1_48k = "\xff\xfb\xb4\x64"s;
  EXPECT_EQ(mp3_fault(frames(mpeg1_48k)), "");
  EXPECT_EQ(mp3_fault("ID3\x04\0\0\0\0\0\x05"s + "abcde" + frames(mpeg1_48k)), "");
  // A tag size of 4 leaves the reader at byte 14, the e of the tag data.
  EXPECT_EQ(mp3_fault("ID3\x04\0\0\0\0\0\x04"s + "abcde" + frames(mpeg1_48k)), "no frame sync at byte 14");
  // F3 gives version bits 2, FD gives layer bits 2, and B0 gives sample-rate index 0.
  EXPECT_EQ(mp3_fault(frames("\xff\xf3\xb4\x64"s)), "not MPEG-1");
  EXPECT_EQ(mp3_fault(frames("\xff\xfd\xb4\x64"s)), "not Layer III");
  EXPECT_EQ(mp3_fault(frames("\xff\xfb\xb0\x64"s)), "not 48 kHz");
  // Byte 576 is a zero, not a second frame header.
  EXPECT_EQ(mp3_fault(mpeg1_48k + std::string(600, '\0')), "no second frame");
}

}  // namespace
}  // namespace valmorin
