#include "update/gzip_member_bound.h"

#include <limits>

namespace valmorin {

namespace {

// The fixed header (10), its optional CRC (2) and the trailer (8).
constexpr std::uint64_t GZIP_FRAME = 10 + 2 + 8;
// Room for the blocks' own heads and ends beyond the per-byte part below.
constexpr std::uint64_t BLOCK_ROOM = 64;

}  // namespace

// Deflate itself has no limit: a valid stream may hold empty blocks without
// end, so the bound is on what encoders write. Each of them falls back to
// stored blocks when compressing does not pay: the content plus 5 bytes per
// block of at most 65,535 bytes. Short of that, the costliest they write is
// fixed-Huffman literals, 9 bits a byte at most, plus 10 bits of block head
// and end (zlib's own bound for its smallest memory levels is n + n/8 + n/256
// + n/512 + 4). n + n/8 + n/64 + 64 holds either.
std::uint64_t gzip_member_bound(std::uint64_t content_size) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t overhead = (content_size >> 3) + (content_size >> 6) + BLOCK_ROOM + GZIP_FRAME +
                                 GZIP_OPTIONAL_FIELDS_ROOM;
  return content_size > most - overhead ? most : content_size + overhead;
}

}  // namespace valmorin
