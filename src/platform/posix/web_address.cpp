#include "platform/web_address.h"

#include "platform/process_start.h"

namespace valmorin::platform {

Result<void> open_web_address(const std::string& address) { return start_detached_process({"xdg-open", address}); }

}  // namespace valmorin::platform
