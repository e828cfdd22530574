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

// What the demo account accepts and hands out. A check that looks for
// secrets left in the launcher's memory gives values it can search for.
struct DemoAccountSettings {
  std::string password = std::string(DEMO_PASSWORD);
  // Before the random part of each access token; when given, each token
  // handed out is also printed, so that the check knows it whole.
  std::string token_prefix;
};

// Answers "auth/authenticate", "launcher/profile" and "auth/logout" under /api.
void add_demo_account_routes(httplib::Server& server, DemoAccountSettings settings = {});

}  // namespace valmorin::demo
