#include "update/gzip_content.h"

#include <isa-l/igzip_lib.h>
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
std::string describe_header_fault(const char* zlib_message) {
  std::string_view message = zlib_message != nullptr ? zlib_message : "";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "unknown header flags set" || message == "header crc mismatch") {
    return "invalid gzip header";
  }
  return "corrupt deflate stream";
}

std::string describe_body_fault(int isal_status) {
  if (isal_status == ISAL_INCORRECT_CHECKSUM) return "corrupt gzip stream does not have a matching checksum";
  return "corrupt deflate stream";
}

std::string too_large(std::uint64_t size) {
  return "mémoire insuffisante pour un fichier de " + std::to_string(size) + " octets";
}

}  // namespace

// zlib reads the member's header (its flags, optional fields and header CRC
// checked as it always did); ISA-L inflates the deflate data, about twice as
// fast, and checks the CRC-32 and length trailer. ISA-L's own header reading
// is not used: it refuses a valid header CRC that arrives split over two
// pieces and accepts reserved flags.
struct GzipContentDecoder::Inflater {
  z_stream header_reader{};  // at one address for its whole life, as zlib requires
  gz_header header{};        // no buffers: the name, comment and extra field are skipped
  bool header_reader_open = false;
  // Left uninitialised: isal_inflate_init sets what the inflater reads, and
  // zeroing some 150 KiB for every file cost a game of small files dearly.
  inflate_state body;
  std::array<unsigned char, SCRATCH_SIZE> scratch;

  ~Inflater() { close_header_reader(); }

  bool header_read() const { return header.done == 1; }

  void close_header_reader() {
    if (header_reader_open) inflateEnd(&header_reader);
    header_reader_open = false;
  }
};

Result<GzipContentDecoder> GzipContentDecoder::create(std::uint64_t expected_size, ContentSink sink) {
  auto inflater = std::make_unique_for_overwrite<Inflater>();
  // 16 + MAX_WBITS: gzip only, so a zlib or raw deflate stream is refused.
  if (inflateInit2(&inflater->header_reader, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
  inflater->header_reader_open = true;
  if (inflateGetHeader(&inflater->header_reader, &inflater->header) != Z_OK) return fail("out of memory");
  isal_inflate_init(&inflater->body);
  inflater->body.crc_flag = ISAL_GZIP_NO_HDR_VER;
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

std::string_view GzipContentDecoder::read_header(std::string_view body_piece) {
  z_stream& z = inflater_->header_reader;
  // zlib counts in 32 bits; a header longer than that is not waited for.
  const std::size_t step = std::min<std::size_t>(body_piece.size(), std::numeric_limits<uInt>::max());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body_piece.data()));
  z.avail_in = static_cast<uInt>(step);
  unsigned char no_output = 0;
  z.next_out = &no_output;
  z.avail_out = 0;
  // Z_BLOCK stops right after the header, before the first deflate block.
  const int rc = inflate(&z, Z_BLOCK);
  if (rc != Z_OK && rc != Z_BUF_ERROR) {
    fault_ = rc == Z_MEM_ERROR ? std::string("out of memory") : describe_header_fault(z.msg);
    return {};
  }
  if (inflater_->header_read()) inflater_->close_header_reader();
  return body_piece.substr(step - z.avail_in);
}

void GzipContentDecoder::feed(std::string_view body_piece) {
  if (!inflater_->header_read() && !stopped()) {
    body_piece = read_header(body_piece);
    if (!inflater_->header_read()) return;
  }
  inflate_state& z = inflater_->body;
  const char* rest = body_piece.data();
  std::size_t left = body_piece.size();
  z.avail_in = 0;

  while (!stopped()) {
    if (z.avail_in == 0 && left > 0) {
      std::size_t step = std::min<std::size_t>(left, std::numeric_limits<std::uint32_t>::max());
      z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(rest));
      z.avail_in = static_cast<std::uint32_t>(step);
      rest += step;
      left -= step;
    }
    // Room for exactly one byte past the expected size, never more (written
    // so that an expected size of 2^64 - 1 does not wrap).
    const std::uint64_t left_to_keep = expected_size_ - kept_;
    const auto out_size = static_cast<std::uint32_t>(
        left_to_keep >= SCRATCH_SIZE ? SCRATCH_SIZE : static_cast<std::size_t>(left_to_keep) + 1);
    z.next_out = inflater_->scratch.data();
    z.avail_out = out_size;
    const std::uint32_t in_before = z.avail_in;
    const int rc = isal_inflate(&z);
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

    if (rc < 0 || rc == ISAL_NEED_DICT) {
      fault_ = describe_body_fault(rc);
    } else if (z.block_state == ISAL_BLOCK_FINISH) {
      ended_ = true;  // the trailer checked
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
