#pragma once
// Unpacking and checking of one downloaded content file: one gzip member,
// never more than the expected size plus one byte produced, then the size and
// the SHA-256 digest compared with the file list's.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sha256.h"

namespace valmorin {

// Receives the unpacked content piece by piece, in order, never past the
// expected size. A failure stops the decoding and becomes its result.
using ContentSink = std::function<Result<void>(std::string_view piece)>;

// Fed the body piece by piece as it arrives; the content goes to the sink as
// it is unpacked, so the decoder itself holds a fixed amount of memory
// whatever the size of the file or what the server sends.
class GzipContentDecoder {
 public:
  static Result<GzipContentDecoder> create(std::uint64_t expected_size, ContentSink sink);

  GzipContentDecoder(GzipContentDecoder&&) noexcept;
  GzipContentDecoder& operator=(GzipContentDecoder&&) noexcept;
  ~GzipContentDecoder();

  // Bytes after the member's end, after a fault or after the size was
  // exceeded are ignored. A member still going once it took as many bytes as
  // any encoder writes for the expected size (gzip_member_bound) is a fault.
  void feed(std::string_view body_piece);

  // False once the rest of the body can change nothing: the member ended, a
  // fault was found (the bound passed among them) or the size was exceeded.
  bool wants_more() const { return !stopped(); }

  // Once the whole body was fed: nothing when the content the sink received
  // is the expected one; otherwise the decoder's or the sink's text,
  // "taille inattendue" or "empreinte inattendue".
  Result<void> finish(std::string_view expected_digest) &&;

  struct Inflater;

 private:
  GzipContentDecoder(std::uint64_t expected_size, ContentSink sink, std::unique_ptr<Inflater> inflater,
                     Sha256 hasher);
  bool stopped() const { return ended_ || exceeded_ || fault_.has_value(); }
  void decode(std::string_view body_piece);
  // Feeds the header reader; what follows the header in the piece, once it is read.
  std::string_view read_header(std::string_view body_piece);

  std::uint64_t expected_size_;
  std::uint64_t member_bound_;
  std::uint64_t taken_ = 0;  // of the body, by the member
  std::uint64_t kept_ = 0;
  ContentSink sink_;
  std::unique_ptr<Inflater> inflater_;
  Sha256 hasher_;
  bool ended_ = false;
  bool exceeded_ = false;
  std::optional<std::string> fault_;
};

// A sink that appends the pieces to `content`, which must outlive it.
ContentSink append_to(std::string& content);

// An empty buffer that holds the expected size without growing; fails with a
// French text when it cannot be had.
Result<std::string> content_buffer(std::uint64_t expected_size);

// The whole body at once, unpacked in memory: the content, or one message.
Result<std::string> unpack_and_verify(std::string_view body, std::string_view expected_digest,
                                      std::uint64_t expected_size);

}  // namespace valmorin
