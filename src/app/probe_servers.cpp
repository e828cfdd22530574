/*
 * Checks reachability by opening and closing a TCP connection to each endpoint in turn.
 */
#include "app/probe_servers.h"

#include "platform/tcp_connect.h"

namespace valmorin {

bool probe_endpoints(std::span<const std::string> endpoints, std::chrono::milliseconds timeout) {
  for (const std::string& endpoint : endpoints) {
    // One failure ends the probe, so later endpoints are not tried.
    if (!platform::connect_and_close(endpoint, timeout)) return false;
  }
  return true;
}

bool probe_servers(const std::vector<std::string>& endpoints) {
  // The three-second constant converts implicitly to 3000 milliseconds, and the vector binds to
  // the span.
  return probe_endpoints(endpoints, SERVER_PROBE_TIMEOUT_SECS);
}

}  // namespace valmorin
