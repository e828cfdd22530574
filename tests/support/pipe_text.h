#pragma once
// What a pipe's reader end holds, read until the writer end is closed.
#include <string>

#include "platform/pipe_ends.h"

namespace valmorin::test {

// Ends at the end of the stream or at the first failed read.
std::string read_to_end(platform::PipeReader& reader);

}  // namespace valmorin::test
