#pragma once
// The demo's account service: one site account with characters, its tokens
// kept in memory, served over HTTPS on loopback.
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace valmorin::demo {

inline constexpr std::string_view DEMO_LOGIN = "demo@valmorin.test";
inline constexpr std::string_view DEMO_PASSWORD = "valmorin-demo";

// Answers "auth/authenticate", "launcher/profile" and "auth/logout" under /api.
void add_demo_account_routes(httplib::Server& server);

}  // namespace valmorin::demo
