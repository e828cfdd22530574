#pragma once
#include <string>

namespace valmorin {

// A status as it is shown to the player: the code, a space and its standard
// reason phrase ("404 Not Found"), or "<unknown status code>" for a code
// without one.
std::string http_status_text(long code);

}  // namespace valmorin
