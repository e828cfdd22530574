#pragma once
// PNG files made in the tests and the benchmarks, chunk by chunk, so that
// each shows one fault. A fixture that cannot be made comes out empty.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace valmorin::test {

using Bytes = std::vector<std::uint8_t>;

inline void append_big_endian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void append_chunk(Bytes& out, const std::string& type, const Bytes& data) {
  append_big_endian(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  append_big_endian(out, static_cast<std::uint32_t>(::crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

inline Bytes deflated(const Bytes& raw) {
  Bytes packed(::compressBound(static_cast<uLong>(raw.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  if (::compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  packed.resize(size);
  return packed;
}

struct Chunk {
  std::string type;
  Bytes data;
};

// A PNG of the given header whose image data is `raw` deflated, split over
// IDAT chunks of at most `idat_piece` bytes, with `extra` chunks between the
// header and the image data.
inline Bytes png_file(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                      std::uint8_t interlace, const Bytes& raw, const std::vector<Chunk>& extra = {},
                      std::size_t idat_piece = 1 << 20) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  append_big_endian(header, width);
  append_big_endian(header, height);
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  append_chunk(out, "IHDR", header);
  for (const Chunk& chunk : extra) append_chunk(out, chunk.type, chunk.data);
  const Bytes data = deflated(raw);
  for (std::size_t at = 0; at < data.size(); at += idat_piece) {
    const std::size_t end = std::min(data.size(), at + idat_piece);
    append_chunk(out, "IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  append_chunk(out, "IEND", {});
  return out;
}

// A PNG whose image data inflates to `raw_size` zero bytes.
inline Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                 std::uint8_t interlace, std::size_t raw_size, std::size_t idat_piece = 1 << 20) {
  return png_file(width, height, depth, colour, interlace, Bytes(raw_size, 0), {Chunk{"tEXt", Bytes{'a', 0, 'b'}}},
                  idat_piece);
}

// A zlib stream of about `packed_size` bytes that inflates to about a
// thousand times as many zero bytes: after the first mebibyte, each further
// one packs to the same bytes, so they are repeated rather than compressed.
inline Bytes zlib_bomb(std::size_t packed_size) {
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) return {};
  Bytes zeros(1 << 20, 0);
  bool failed = false;
  const auto pack = [&](int flush) {
    Bytes out(1 << 16);
    stream.next_in = zeros.data();
    stream.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(zeros.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    failed |= deflate(&stream, flush) == Z_STREAM_ERROR || stream.avail_in != 0;
    out.resize(out.size() - stream.avail_out);
    return out;
  };
  Bytes bomb = pack(Z_SYNC_FLUSH);
  const Bytes unit = pack(Z_SYNC_FLUSH);
  failed |= pack(Z_SYNC_FLUSH) != unit;
  while (bomb.size() + unit.size() < packed_size) bomb.insert(bomb.end(), unit.begin(), unit.end());
  const Bytes end = pack(Z_FINISH);
  bomb.insert(bomb.end(), end.begin(), end.end());
  deflateEnd(&stream);
  return failed ? Bytes{} : bomb;
}

}  // namespace valmorin::test
