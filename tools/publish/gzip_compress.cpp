/*
 * Compresses a whole byte string in memory into one gzip stream, using zlib at its highest level.
 * Once initialised is set, the Deflater guard frees zlib's state on every return.
 */
#include "gzip_compress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace valmorin::publish {

namespace {

struct Deflater {
  z_stream stream{};
  bool initialised = false;
  ~Deflater() {
    if (initialised) deflateEnd(&stream);
  }
};

}  // namespace

Result<std::string> gzip_compress(std::string_view bytes) {
  Deflater deflater;
  z_stream& z = deflater.stream;
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail("cannot start gzip compression");
  }
  deflater.initialised = true;

  std::string out;
  char buffer[65536];
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  int rc = Z_OK;
  // Input goes in slices of at most uInt's maximum, because avail_in has that type. Z_FINISH is
  // asked for only after the last slice is handed over, and each call drains up to 64 KiB of
  // output until deflate reports Z_STREAM_END. Empty input goes straight to Z_FINISH.
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && left > 0) {
      std::size_t step = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
      z.avail_in = static_cast<uInt>(step);
      next += step;
      left -= step;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return fail("gzip compression failed");
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  return out;
}

}  // namespace valmorin::publish
