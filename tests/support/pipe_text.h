#pragma once
// What a pipe's reader end holds, read until the writer end is closed.
#include <string>

#include "platform/pipe_ends.h"

namespace valmorin::test {

// Ends at the end of the stream or at the first failed read.
std::string read_to_end(platform::PipeReader& reader);

// The next line without its line feed, read byte by byte so nothing after it
// is taken; empty at the end of the stream or at a failed read.
std::string read_line(platform::PipeReader& reader);

}  // namespace valmorin::test
