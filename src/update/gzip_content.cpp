#include "update/gzip_content.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>

namespace valmorin {

namespace {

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

// zlib reads the whole member: its header (flags, optional fields, header
// CRC), the deflate data, whose every block it refuses unless it is valid
// (code length sets included, as `gzip -t` does), and the CRC-32 and length
// trailer. ISA-L inflates about twice as fast but takes a dynamic block whose
// code length set is incomplete as long as the data never use the missing
// codes, and it stops at no block boundary where such a set could be checked
// beside it: being strict comes first.
struct GzipContentDecoder::Inflater {
  z_stream stream{};  // at one address for its whole life, as zlib requires
  bool open = false;
  // Left uninitialised: only what zlib writes there is read, and zeroing it for
  // every file cost a game of small files dearly.
  std::array<unsigned char, SCRATCH_SIZE> scratch;

  ~Inflater() {
    if (open) inflateEnd(&stream);
  }
};

Result<GzipContentDecoder> GzipContentDecoder::create(std::uint64_t expected_size, ContentSink sink) {
  auto inflater = std::make_unique_for_overwrite<Inflater>();
  // 16 + MAX_WBITS: gzip only, so a zlib or raw deflate stream is refused.
  if (inflateInit2(&inflater->stream, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
  inflater->open = true;
  auto hasher = Sha256::create();
  if (!hasher) return std::move(hasher).take_error();
  return GzipContentDecoder(expected_size, std::move(sink), std::move(inflater), std::move(*hasher));
}

GzipContentDecoder::GzipContentDecoder(std::uint64_t expected_size, ContentSink sink,
                                       std::unique_ptr<Inflater> inflater, Sha256 hasher)
    : expected_size_(expected_size),
      sink_(std::move(sink)),
      inflater_(std::move(inflater)),
      hasher_(std::move(hasher)) {}

GzipContentDecoder::GzipContentDecoder(GzipContentDecoder&&) noexcept = default;
GzipContentDecoder& GzipContentDecoder::operator=(GzipContentDecoder&&) noexcept = default;
GzipContentDecoder::~GzipContentDecoder() = default;

void GzipContentDecoder::feed(std::string_view body_piece) {
  z_stream& z = inflater_->stream;
  const char* rest = body_piece.data();
  std::size_t left = body_piece.size();
  z.avail_in = 0;

  while (!stopped()) {
    if (z.avail_in == 0 && left > 0) {
      // zlib counts in 32 bits: a larger piece goes in several steps.
      const std::size_t step = std::min<std::size_t>(left, std::numeric_limits<uInt>::max());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest));
      z.avail_in = static_cast<uInt>(step);
      rest += step;
      left -= step;
    }
    // Room for exactly one byte past the expected size, never more (written
    // so that an expected size of 2^64 - 1 does not wrap).
    const std::uint64_t left_to_keep = expected_size_ - kept_;
    const auto out_size =
        static_cast<uInt>(left_to_keep >= SCRATCH_SIZE ? SCRATCH_SIZE : static_cast<std::size_t>(left_to_keep) + 1);
    z.next_out = inflater_->scratch.data();
    z.avail_out = out_size;
    const uInt in_before = z.avail_in;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = out_size - z.avail_out;

    std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(produced, left_to_keep));
    std::string_view kept(reinterpret_cast<const char*>(inflater_->scratch.data()), keep);
    kept_ += keep;
    if (produced > keep) exceeded_ = true;
    if (auto hashed = hasher_.update(kept.data(), kept.size()); !hashed) {
      fault_ = hashed.error();
      return;
    }
    if (auto taken = kept.empty() ? Result<void>() : sink_(kept); !taken) {
      fault_ = taken.error();
      return;
    }

    if (rc == Z_STREAM_END) {
      ended_ = true;  // the trailer checked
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

Result<void> GzipContentDecoder::finish(std::string_view expected_digest) && {
  if (exceeded_) return fail("taille inattendue");
  if (fault_) return fail(std::move(*fault_));
  if (!ended_) return fail("unexpected end of file");
  if (kept_ != expected_size_) return fail("taille inattendue");
  auto digest = hasher_.finish();
  if (!digest) return std::move(digest).take_error();
  if (hex_lower(*digest) != expected_digest) return fail("empreinte inattendue");
  return {};
}

ContentSink append_to(std::string& content) {
  return [&content](std::string_view piece) -> Result<void> {
    content.append(piece);
    return {};
  };
}

Result<std::string> content_buffer(std::uint64_t expected_size) {
  std::string content;
  if (expected_size > content.max_size()) return fail(too_large(expected_size));
  try {
    content.reserve(static_cast<std::size_t>(expected_size));
  } catch (const std::bad_alloc&) {
    return fail(too_large(expected_size));
  } catch (const std::length_error&) {
    return fail(too_large(expected_size));
  }
  return content;
}

Result<std::string> unpack_and_verify(std::string_view body, std::string_view expected_digest,
                                      std::uint64_t expected_size) {
  auto content = content_buffer(expected_size);
  if (!content) return content;
  auto decoder = GzipContentDecoder::create(expected_size, append_to(*content));
  if (!decoder) return std::move(decoder).take_error();
  decoder->feed(body);
  if (auto verified = std::move(*decoder).finish(expected_digest); !verified) return std::move(verified).take_error();
  return content;
}

}  // namespace valmorin
