#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin::publish {

// One gzip member (RFC 1952) holding the bytes.
Result<std::string> gzip_compress(std::string_view bytes);

}  // namespace valmorin::publish
