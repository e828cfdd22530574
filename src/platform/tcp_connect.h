#pragma once
// Whether a TCP endpoint accepts a connection.
#include <chrono>
#include <string_view>

#include "common/result.h"

namespace valmorin::platform {

// Connects to `endpoint`, a socket address literal ("192.0.2.1:1135" or
// "[2001:db8::1]:1135", never a host name), waiting at most `timeout` for the
// connection, then closes it without sending or receiving anything. Fails
// with a text naming the fault: an address that does not parse, the system's
// text of a refused or failed connection, or the time-out.
Result<void> connect_and_close(std::string_view endpoint, std::chrono::milliseconds timeout);

}  // namespace valmorin::platform
