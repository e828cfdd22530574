/*
 * Unpacks one gzip member piece by piece while hashing its output, keeping no more than the
 * expected size. create reserves the whole buffer and starts zlib in gzip-only mode. feed stops
 * for good once the stream ends, faults or overruns. finish, called once on an rvalue, turns those
 * flags, the size and the SHA-256 digest into the content or one message.
 */
#include "main/gzip_content.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>

namespace valmorin {

namespace {

// Each inflate call writes into this fixed block, so a call yields at most 64 KiB before copying.
constexpr std::size_t SCRATCH_SIZE = 64 * 1024;

// zlib's texts, grouped into the three faults the player may see.
std::string describe_fault(const char* zlib_message) {
  std::string_view message = zlib_message != nullptr ? zlib_message : "";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "unknown header flags set" || message == "header crc mismatch") {
    return "invalid gzip header";
  }
  if (message == "incorrect data check" || message == "incorrect length check") {
    return "corrupt gzip stream does not have a matching checksum";
  }
  return "corrupt deflate stream";
}

std::string too_large(std::uint64_t size) {
  return "mémoire insuffisante pour un fichier de " + std::to_string(size) + " octets";
}

}  // namespace

// The z_stream stays at one address for its whole life, as zlib requires.
struct GzipContentDecoder::Inflater {
  z_stream stream{};
  bool initialised = false;
  std::array<unsigned char, SCRATCH_SIZE> scratch{};

  // Only a stream whose inflateInit2 succeeded is ended, so a failed create leaves nothing to end.
  ~Inflater() {
    if (initialised) inflateEnd(&stream);
  }
};

Result<GzipContentDecoder> GzipContentDecoder::create(std::uint64_t expected_size) {
  std::string content;
  // One byte past the expected size must still be countable, and the buffer
  // must be addressable.
  if (expected_size >= std::numeric_limits<std::uint64_t>::max() || expected_size > content.max_size()) {
    return fail(too_large(expected_size));
  }
  // reserve can still throw below max_size; both exceptions become the same French text instead of
  // escaping.
  try {
    content.reserve(static_cast<std::size_t>(expected_size));
  } catch (const std::bad_alloc&) {
    return fail(too_large(expected_size));
  } catch (const std::length_error&) {
    return fail(too_large(expected_size));
  }
  // Held by pointer, so moving the decoder never moves the z_stream or its scratch block.
  auto inflater = std::make_unique<Inflater>();
  // 16 + MAX_WBITS: gzip only, so a zlib or raw deflate stream is refused.
  if (inflateInit2(&inflater->stream, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
  inflater->initialised = true;
  auto hasher = Sha256::create();
  if (!hasher) return std::move(hasher).take_error();
  return GzipContentDecoder(expected_size, std::move(inflater), std::move(content), std::move(*hasher));
}

GzipContentDecoder::GzipContentDecoder(std::uint64_t expected_size, std::unique_ptr<Inflater> inflater,
                                       std::string content, Sha256 hasher)
    : expected_size_(expected_size),
      inflater_(std::move(inflater)),
      content_(std::move(content)),
      hasher_(std::move(hasher)) {}

GzipContentDecoder::GzipContentDecoder(GzipContentDecoder&&) noexcept = default;
GzipContentDecoder& GzipContentDecoder::operator=(GzipContentDecoder&&) noexcept = default;
GzipContentDecoder::~GzipContentDecoder() = default;

void GzipContentDecoder::feed(std::string_view body_piece) {
  z_stream& z = inflater_->stream;
  const char* rest = body_piece.data();
  std::size_t left = body_piece.size();
  // Drops any input pointer left from an earlier piece, whose bytes may no longer exist; this
  // piece is loaded below.
  z.avail_in = 0;

  while (!stopped()) {
    if (z.avail_in == 0 && left > 0) {
      // avail_in is a uInt, so a piece longer than its maximum is handed to zlib in successive
      // slices.
      std::size_t step = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest));
      z.avail_in = static_cast<uInt>(step);
      rest += step;
      left -= step;
    }
    // Room for exactly one byte past the expected size, never more.
    std::uint64_t room = expected_size_ + 1 - content_.size();
    // content_ never passes expected_size_, so room is at least 1: with 10 expected and 10 kept,
    // zlib may still write one byte, exposing an overlong stream.
    uInt out_size = static_cast<uInt>(std::min<std::uint64_t>(room, SCRATCH_SIZE));
    z.next_out = inflater_->scratch.data();
    z.avail_out = out_size;
    uInt in_before = z.avail_in;
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t produced = out_size - z.avail_out;

    // With 100 expected, 90 kept and 11 produced, 10 bytes are kept and hashed, and the eleventh
    // sets exceeded_.
    std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(produced, expected_size_ - content_.size()));
    std::string_view kept(reinterpret_cast<const char*>(inflater_->scratch.data()), keep);
    content_.append(kept);
    // A hashing failure is recorded like a decoding fault and stops the loop.
    if (auto hashed = hasher_.update(kept.data(), kept.size()); !hashed) fault_ = hashed.error();
    if (produced > keep) exceeded_ = true;

    if (rc == Z_STREAM_END) {
      ended_ = true;
    } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
      fault_ = describe_fault(z.msg);
    } else if (rc == Z_MEM_ERROR) {
      fault_ = "out of memory";
    } else if (z.avail_out != 0 && z.avail_in == 0 && left == 0) {
      return;  // all input taken and nothing left to write out: wait for more
    } else if (produced == 0 && z.avail_in == in_before) {
      return;
    }
  }
}

Result<std::string> GzipContentDecoder::finish(std::string_view expected_digest) && {
  // Overrun is checked first, so a stream that overran and then faulted reports the size, not
  // zlib's text.
  if (exceeded_) return fail("taille inattendue");
  if (fault_) return fail(std::move(*fault_));
  if (!ended_) return fail("unexpected end of file");
  // Only a shorter content can remain here, since exceeded_ covers a longer one.
  if (content_.size() != expected_size_) return fail("taille inattendue");
  auto digest = hasher_.finish();
  if (!digest) return std::move(digest).take_error();
  if (hex_lower(*digest) != expected_digest) return fail("empreinte inattendue");
  return std::move(content_);
}

Result<std::string> unpack_and_verify(std::string_view body, std::string_view expected_digest,
                                      std::uint64_t expected_size) {
  auto decoder = GzipContentDecoder::create(expected_size);
  if (!decoder) return std::move(decoder).take_error();
  decoder->feed(body);
  return std::move(*decoder).finish(expected_digest);
}

}  // namespace valmorin
