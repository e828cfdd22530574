/*
 * Writes the message and a newline to standard error, flushes it, then exits the process.
 */
#include "main/fatal_stop.h"

#include <cstdio>
#include <cstdlib>

namespace valmorin {

void fatal_stop(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(FATAL_EXIT_CODE);
}

}  // namespace valmorin
