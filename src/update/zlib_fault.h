#pragma once
// zlib's texts for a fault in a gzip member, grouped into the three faults
// the player may see.
#include <string>

namespace valmorin {

// "invalid gzip header", "corrupt gzip stream does not have a matching
// checksum" or "corrupt deflate stream".
std::string zlib_fault_text(const char* zlib_message);

}  // namespace valmorin
