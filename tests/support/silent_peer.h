#pragma once
// A local connection to an abstract Unix socket that sends nothing, as any
// program on the machine may make to the single-instance service.
#include <string>

#include "platform/posix/unique_fd.h"

namespace valmorin::test {

// Connected to the socket of that name; invalid when nothing listens there.
platform::UniqueFd silent_peer(const std::string& name);

// True once the other side has closed the connection (looked at without waiting).
bool closed_by_other_side(const platform::UniqueFd& peer);

}  // namespace valmorin::test
