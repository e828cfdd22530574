#pragma once
// Which bytes of a served file answer a request, from its Range header, as a
// web server answers: the media engine streams a file only from a server that
// honours byte ranges.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace valmorin {

struct ByteRangeAnswer {
  int status = 200;  // 200 the whole file, 206 one range of it, 416 none
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // bytes sent from offset
  std::string content_range;  // the Content-Range value; empty for 200
};

// range: the request's Range header, none when it has none. A header that is
// malformed, names another unit or asks for several ranges is ignored (the
// whole file, 200). A range that starts exactly at the end of a non-empty file
// is answered 206 with no bytes: the media engine asks for one when it has read
// to the end, and takes any failure as a broken file. One that starts past the
// end, or an empty suffix, is 416 with "bytes */size".
ByteRangeAnswer answer_byte_range(std::optional<std::string_view> range, std::uint64_t size);

}  // namespace valmorin
