#pragma once
#include <string>
#include <system_error>

namespace valmorin::platform {

// The operating system's text for an error code: its message, then
// " (os error N)".
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& error);

// The error code that the last failed system call left on this thread.
int last_os_error();

}  // namespace valmorin::platform
