/*
 * Reads a pipe's text either whole or one line at a time, stopping at the end of the stream (a
 * count of zero) or at a failed read (a result that tests false).
 */
#include "support/pipe_text.h"

namespace valmorin::test {

std::string read_to_end(platform::PipeReader& reader) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    auto count = reader.read(chunk, sizeof chunk);
    if (!count || *count == 0) return bytes;
    bytes.append(chunk, *count);
  }
}

std::string read_line(platform::PipeReader& reader) {
  std::string line;
  char byte = 0;
  // Reads one byte at a time so the bytes after the line stay in the pipe for the next call.
  while (auto count = reader.read(&byte, 1)) {
    if (*count == 0 || byte == '\n') break;
    line += byte;
  }
  return line;
}

}  // namespace valmorin::test
