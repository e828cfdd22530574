#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace valmorin::platform {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error) { return os_error_text(error.value()); }

int last_os_error() { return errno; }

}  // namespace valmorin::platform
