#pragma once
// libcurl's process-wide start, once, for its users in the core. Nothing more
// when the process entry has started it already (with the wiping memory of
// platform/curl_memory.h, which must come first).

namespace valmorin {

// False when libcurl cannot start.
bool curl_ready();

}  // namespace valmorin
