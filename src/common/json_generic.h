#pragma once
// Any JSON text read into a generic value with the shared strict reader: the
// same faults as the record readers (invalid UTF-8, nesting deeper than 128,
// text after the value), except that an object may repeat a key, the last
// occurrence counting. Integers without fraction or exponent stay integers
// (unsigned when not negative); any other number, or an integer too large for
// 64 bits, becomes a floating-point number: zero of its sign when it is too
// small for one, and the fault "number out of range" when it is too large.
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/wiping_json.h"

namespace valmorin {

Result<nlohmann::json> read_generic_json(std::string_view bytes);

// The same into a wiping value, for a text that may hold a secret (a page
// command's password, an account answer's access token). Every buffer the
// reader fills is a wiping one too: the JSON library's own parser keeps each
// token's raw text in a buffer that no allocator of ours reaches.
Result<WipingJson> read_wiping_json(std::string_view bytes);

}  // namespace valmorin
