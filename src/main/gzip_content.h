#pragma once
// Unpacking and checking of one downloaded content file: one gzip member,
// never more than the expected size plus one byte produced, then the size and
// the SHA-256 digest compared with the file list's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sha256.h"

namespace valmorin {

// Fed the body piece by piece as it arrives, so that memory is bounded by the
// expected size whatever the server sends.
class GzipContentDecoder {
 public:
  // Reserves the content buffer; fails with a French text when a buffer of
  // that size cannot be had.
  static Result<GzipContentDecoder> create(std::uint64_t expected_size);

  GzipContentDecoder(GzipContentDecoder&&) noexcept;
  GzipContentDecoder& operator=(GzipContentDecoder&&) noexcept;
  ~GzipContentDecoder();

  // Bytes after the member's end, after a fault or after the size was
  // exceeded are ignored.
  void feed(std::string_view body_piece);

  // Once the whole body was fed: the content, or the decoder's text,
  // "taille inattendue" or "empreinte inattendue".
  Result<std::string> finish(std::string_view expected_digest) &&;

  struct Inflater;

 private:
  GzipContentDecoder(std::uint64_t expected_size, std::unique_ptr<Inflater> inflater, std::string content,
                     Sha256 hasher);
  bool stopped() const { return ended_ || exceeded_ || fault_.has_value(); }

  std::uint64_t expected_size_;
  std::unique_ptr<Inflater> inflater_;
  std::string content_;
  Sha256 hasher_;
  bool ended_ = false;
  bool exceeded_ = false;
  std::optional<std::string> fault_;
};

// The whole body at once: the content, or one message.
Result<std::string> unpack_and_verify(std::string_view body, std::string_view expected_digest,
                                      std::uint64_t expected_size);

}  // namespace valmorin
