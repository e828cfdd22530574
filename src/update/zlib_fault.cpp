/*
 * Maps a zlib error message to one of three fixed texts. A null or unrecognised message falls
 * through to "corrupt deflate stream".
 */
#include "update/zlib_fault.h"

#include <string_view>

namespace valmorin {

std::string zlib_fault_text(const char* zlib_message) {
  const std::string_view message = zlib_message != nullptr ? zlib_message : "";
  if (message == "incorrect header check" || message == "unknown compression method" ||
      message == "unknown header flags set" || message == "header crc mismatch") {
    return "invalid gzip header";
  }
  if (message == "incorrect data check" || message == "incorrect length check") {
    return "corrupt gzip stream does not have a matching checksum";
  }
  return "corrupt deflate stream";
}

}  // namespace valmorin
