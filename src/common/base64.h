#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
//
// The decoder is our own because its fault descriptions are shown to the
// player and must read exactly as below; no packaged library words them so.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace valmorin {

// Strict decoding: canonical padding is required and the unused low bits of
// the last symbol must be zero. Faults, offsets counted in bytes from 0:
//   "Invalid symbol {byte}, offset {offset}."
//   "Invalid input length: {length}"
//   "Invalid last symbol {byte}, offset {offset}."
//   "Invalid padding"
Result<std::vector<unsigned char>> base64_decode(std::string_view text);

// Padded standard Base64 of the bytes.
std::string base64_encode(std::span<const unsigned char> bytes);
// The same, appended to `out` (a large text is then made once).
void append_base64(std::span<const unsigned char> bytes, std::string& out);

}  // namespace valmorin
