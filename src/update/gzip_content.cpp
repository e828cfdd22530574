#include "update/gzip_content.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "update/deflate_member.h"
#include "update/gzip_member_bound.h"
#include "update/zlib_fault.h"

namespace valmorin {

namespace {

std::string too_large(std::uint64_t size) {
  return "mémoire insuffisante pour un fichier de " + std::to_string(size) + " octets";
}

}  // namespace

// zlib reads the member's header (its flags, optional fields and header CRC
// checked as it always did); the deflate data and the trailer are read by
// DeflateMember, as strictly as zlib and about twice as fast. ISA-L's own
// header reading is not used: it refuses a valid header CRC that arrives
// split over two pieces and accepts reserved flags.
struct GzipContentDecoder::Inflater {
  z_stream header_reader{};  // at one address for its whole life, as zlib requires
  gz_header header{};        // no buffers: the name, comment and extra field are skipped
  bool header_reader_open = false;
  std::unique_ptr<DeflateMember> body;

  ~Inflater() { close_header_reader(); }

  bool header_read() const { return header.done == 1; }

  void close_header_reader() {
    if (header_reader_open) inflateEnd(&header_reader);
    header_reader_open = false;
  }
};

Result<GzipContentDecoder> GzipContentDecoder::create(std::uint64_t expected_size, ContentSink sink) {
  auto inflater = std::make_unique<Inflater>();
  // 16 + MAX_WBITS: gzip only, so a zlib or raw deflate stream is refused.
  if (inflateInit2(&inflater->header_reader, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
  inflater->header_reader_open = true;
  if (inflateGetHeader(&inflater->header_reader, &inflater->header) != Z_OK) return fail("out of memory");
  auto body = DeflateMember::create();
  if (!body) return std::move(body).take_error();
  inflater->body = std::move(*body);
  auto hasher = Sha256::create();
  if (!hasher) return std::move(hasher).take_error();
  return GzipContentDecoder(expected_size, std::move(sink), std::move(inflater), std::move(*hasher));
}

GzipContentDecoder::GzipContentDecoder(std::uint64_t expected_size, ContentSink sink,
                                       std::unique_ptr<Inflater> inflater, Sha256 hasher)
    : expected_size_(expected_size),
      member_bound_(gzip_member_bound(expected_size)),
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
    fault_ = rc == Z_MEM_ERROR ? std::string("out of memory") : zlib_fault_text(z.msg);
    return {};
  }
  if (inflater_->header_read()) inflater_->close_header_reader();
  return body_piece.substr(step - z.avail_in);
}

void GzipContentDecoder::feed(std::string_view body_piece) {
  if (stopped()) return;
  // Past the bound no byte can end the member: the rest is not looked at.
  body_piece = body_piece.substr(0, static_cast<std::size_t>(
                                        std::min<std::uint64_t>(body_piece.size(), member_bound_ - taken_)));
  taken_ += body_piece.size();
  decode(body_piece);
  if (!stopped() && taken_ == member_bound_) {
    fault_ = inflater_->header_read() ? "corrupt deflate stream" : "invalid gzip header";
  }
}

void GzipContentDecoder::decode(std::string_view body_piece) {
  if (!inflater_->header_read()) {
    body_piece = read_header(body_piece);
    if (!inflater_->header_read()) return;
  }
  DeflateMember& body = *inflater_->body;
  while (!stopped()) {
    // Room for exactly one byte past the expected size, never more (written
    // so that an expected size of 2^64 - 1 does not wrap).
    const std::uint64_t left_to_keep = expected_size_ - kept_;
    const std::size_t room = left_to_keep >= DeflateMember::OUTPUT_SIZE ? DeflateMember::OUTPUT_SIZE
                                                                         : static_cast<std::size_t>(left_to_keep) + 1;
    const DeflateMember::Step step = body.step(body_piece, room);

    std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(step.produced, left_to_keep));
    std::string_view kept(reinterpret_cast<const char*>(body.output()), keep);
    kept_ += keep;
    if (step.produced > keep) exceeded_ = true;
    if (auto hashed = hasher_.update(kept.data(), kept.size()); !hashed) {
      fault_ = hashed.error();
      return;
    }
    if (auto taken = kept.empty() ? Result<void>() : sink_(kept); !taken) {
      fault_ = taken.error();
      return;
    }

    if (step.outcome == DeflateMember::Outcome::ended) {
      ended_ = true;  // the trailer checked
    } else if (step.outcome == DeflateMember::Outcome::fault) {
      fault_ = step.fault;
    } else if (step.outcome == DeflateMember::Outcome::needs_input) {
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
