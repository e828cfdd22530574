#include "app/probe_servers.h"

#include "platform/tcp_connect.h"

namespace valmorin {

bool probe_endpoints(std::span<const std::string_view> endpoints, std::chrono::milliseconds timeout) {
  for (std::string_view endpoint : endpoints) {
    if (!platform::connect_and_close(endpoint, timeout)) return false;
  }
  return true;
}

bool probe_servers() { return probe_endpoints(GAME_SERVER_ENDPOINTS, SERVER_PROBE_TIMEOUT_SECS); }

}  // namespace valmorin
