/*
 * Opens an address by starting xdg-open, found through PATH, in the launcher's folder and session,
 * without waiting for it.
 */
#include "platform/web_address.h"

#include "platform/process_start.h"

namespace valmorin::platform {

Result<void> open_web_address(const std::string& address) {
  return start_process(
      {.argv = {"xdg-open", address}, .search_path = true, .working_folder = std::nullopt, .new_session = false});
}

}  // namespace valmorin::platform
