#pragma once
// Whether the game server answers: the body of `server_status`.
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace valmorin {

// The game server's two endpoints, probed in this order.
inline constexpr std::array<std::string_view, 2> GAME_SERVER_ENDPOINTS = {
    VALMORIN_GAME_SERVER_ADDRESS ":1135",
    VALMORIN_GAME_SERVER_ADDRESS ":5555",
};
inline constexpr std::chrono::seconds SERVER_PROBE_TIMEOUT_SECS{3};

// True when every endpoint accepts a connection within `timeout`; stops at
// the first that does not (or does not parse). Nothing is sent. Blocks.
bool probe_endpoints(std::span<const std::string> endpoints, std::chrono::milliseconds timeout);

// The game server's endpoints with the 3-second time-out each.
bool probe_servers(const std::vector<std::string>& endpoints);

}  // namespace valmorin
