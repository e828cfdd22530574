/*
 * Checks a PNG's bytes before any decoder sees them: the signature, the IHDR size read in place,
 * and completeness. For completeness the chunks are walked in order. IHDR, which must come first,
 * gives the exact count of bytes the image data must inflate to. Each IDAT body then goes to a
 * DataCount, which inflates into scratch space only to count and stops once past that count. At
 * IEND the bytes are accepted only if the stream ended on exactly the expected count.
 */
#include "shell/image_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace valmorin {

namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads four bytes most significant first, the order PNG uses for lengths and sizes.
std::uint32_t big_endian_32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  std::uint8_t depth = 0, colour_type = 0, interlace = 0;
};

// The bytes the image data inflates to: one filter byte and the packed
// samples of each row, pass by pass when interlaced. None when the header
// makes no sense.
std::optional<std::uint64_t> png_raw_size(const PngHeader& header) {
  // Samples per pixel: grey and palette 1, RGB 3, grey with alpha 2, RGBA 4; any other colour type
  // gives none.
  unsigned channels = 0;
  switch (header.colour_type) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return std::nullopt;
  }
  // The depth is only bounded to 1..16 here, not matched against the colour type.
  if (header.width == 0 || header.height == 0 || header.depth == 0 || header.depth > 16) return std::nullopt;
  const std::uint64_t bits = std::uint64_t{channels} * header.depth;
  const auto rows_size = [&](std::uint64_t width, std::uint64_t height) -> std::optional<std::uint64_t> {
    if (width == 0 || height == 0) return std::uint64_t{0};
    // A row is one filter byte plus the bits of its pixels rounded up to bytes. For example, width
    // 10 in RGB at depth 8 gives 24 bits a pixel, 240 bits or 30 bytes, so 31 bytes a row.
    const std::uint64_t row = 1 + (width * bits + 7) / 8;
    // Refuses a size that would pass half the 64-bit range, so the multiplication cannot overflow.
    if (height > std::numeric_limits<std::uint64_t>::max() / 2 / row) return std::nullopt;
    return row * height;
  };
  if (header.interlace == 0) return rows_size(header.width, header.height);
  if (header.interlace != 1) return std::nullopt;
  // Adam7: where each of the seven passes starts and how far it steps.
  constexpr unsigned X0[] = {0, 4, 0, 2, 0, 1, 0}, DX[] = {8, 8, 4, 4, 2, 2, 1};
  constexpr unsigned Y0[] = {0, 0, 4, 0, 2, 0, 1}, DY[] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  // A pass's width is how many columns X0, X0+DX, … fall below the image width. For width 10, pass
  // 1 (X0 4, DX 8) has (10−4+7)/8 = 1 column. A pass with no rows or columns adds nothing, not
  // even filter bytes.
  for (int pass = 0; pass < 7; ++pass) {
    const std::uint64_t width = header.width > X0[pass] ? (header.width - X0[pass] + DX[pass] - 1) / DX[pass] : 0;
    const std::uint64_t height = header.height > Y0[pass] ? (header.height - Y0[pass] + DY[pass] - 1) / DY[pass] : 0;
    const auto size = rows_size(width, height);
    if (!size) return std::nullopt;
    total += *size;
  }
  return total;
}

// Inflates the concatenated image data only to count it; more than the
// header allows is refused, so a small file cannot keep it inflating.
class DataCount {
 public:
  // When inflateInit fails, ok_ starts false, so every add refuses and the destructor skips
  // inflateEnd.
  DataCount() : initialised_(inflateInit(&stream_) == Z_OK), ok_(initialised_) {}
  ~DataCount() {
    if (initialised_) inflateEnd(&stream_);
  }
  DataCount(const DataCount&) = delete;
  DataCount& operator=(const DataCount&) = delete;

  // False once the data is broken or too long.
  bool add(const std::uint8_t* data, std::size_t size, std::uint64_t most) {
    if (!ok_) return false;
    // Once the stream has ended, any further data refuses; an empty IDAT is still accepted.
    if (ended_) return size == 0;
    // zlib's input pointer is not const, but inflate only reads through it.
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    while (stream_.avail_in > 0 && !ended_) {
      stream_.next_out = scratch_.data();
      stream_.avail_out = static_cast<uInt>(scratch_.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended_ = true;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        return ok_ = false;
      }
      // total_out counts across all calls, so this stops the whole stream just past the expected
      // size, however it is split into IDAT chunks.
      if (stream_.total_out > most) return ok_ = false;
      // A buffer error with output room left means inflate needs the next chunk's bytes.
      if (status == Z_BUF_ERROR && stream_.avail_out != 0) break;  // wants more input
    }
    return true;
  }
  bool ended() const { return ended_; }
  std::uint64_t count() const { return stream_.total_out; }

 private:
  z_stream stream_{};
  // Output of each round lands here and is thrown away; only the count matters.
  std::array<Bytef, 1 << 16> scratch_{};
  const bool initialised_;
  bool ok_;
  bool ended_ = false;
};

}  // namespace

bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= PNG_SIGNATURE.size() && std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), bytes.begin());
}

std::optional<PictureSize> png_header_size(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t IHDR_END = 8 + 8 + 13;
  if (!is_png(bytes) || bytes.size() < IHDR_END) return std::nullopt;
  // IHDR must be the first chunk: length 13 at offset 8, type at 12, width at 16 and height at 20.
  if (big_endian_32(&bytes[8]) != 13 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return std::nullopt;
  return PictureSize{big_endian_32(&bytes[16]), big_endian_32(&bytes[20])};
}

bool png_is_complete(std::span<const std::uint8_t> bytes) {
  if (!is_png(bytes)) return false;
  std::optional<PngHeader> header;
  std::uint64_t expected = 0;
  // On the heap because a DataCount carries 64 KiB of scratch space.
  auto data = std::make_unique<DataCount>();
  for (std::size_t at = PNG_SIGNATURE.size();;) {
    // Each chunk holds 12 bytes besides its body: length, type and CRC. The CRC is not checked. at
    // never passes the size, so the subtraction does not wrap.
    if (bytes.size() - at < 12) return false;
    const std::uint32_t length = big_endian_32(&bytes[at]);
    // PNG chunk lengths go up to 2^31−1.
    if (length > 0x7fffffffu || bytes.size() - at - 12 < length) return false;
    const std::uint8_t* type = &bytes[at + 4];
    const std::uint8_t* body = &bytes[at + 8];
    at += 12 + std::size_t{length};
    if (!header) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return false;
      // The compression and filter bytes (body[10], body[11]) are not read; interlace is at
      // body[12].
      header = PngHeader{big_endian_32(body), big_endian_32(body + 4), body[8], body[9], body[12]};
      const auto raw = png_raw_size(*header);
      if (!raw) return false;
      expected = *raw;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!data->add(body, length, expected)) return false;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      // Bytes after IEND are never looked at.
      return data->ended() && data->count() == expected;
    }
  }
}

}  // namespace valmorin
