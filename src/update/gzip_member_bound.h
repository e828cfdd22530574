#pragma once
// How many bytes the gzip member of a file of a given size may take. A
// transfer that sent that many without the member's end can never give the
// file, whatever it sends next, so it is ended there: an answer that stays
// valid while decoding to nothing (a header field that never ends, empty
// blocks without end) costs no more than a real member would.
#include <cstdint>

namespace valmorin {

// Room for the optional header fields (extra, name, comment) together. No
// publisher writes more than a name there; ours writes none.
inline constexpr std::uint64_t GZIP_OPTIONAL_FIELDS_ROOM = 4 * 1024;

// The largest member any real encoder writes for `content_size` bytes, header
// and trailer included; the largest integer when that does not fit.
std::uint64_t gzip_member_bound(std::uint64_t content_size);

}  // namespace valmorin
