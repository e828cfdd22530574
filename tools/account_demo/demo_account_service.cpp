/*
 * Serves a demo account API through httplib. Authenticate checks the fixed login and the
 * configured password and hands out a random token; profile answers with the fixed profile only
 * for a token it holds; logout withdraws one. Tokens live in one process-wide set guarded by a
 * mutex that all three handlers share, so a token stays valid until it is logged out or the
 * process ends.
 */
#include "demo_account_service.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <cstdio>
#include <mutex>
#include <set>

namespace valmorin::demo {

namespace {

// Characters of several classes, one with a class that has no portrait, and
// one linked game account with a twin, whose characters are those the demo
// game's client knows.
constexpr std::string_view DEMO_PROFILE = R"({"username":"Aventurière démo","characters":[)"
    R"({"id":101,"name":"Ilyra","level":142,"class_id":7,"sex":1},)"
    R"({"id":102,"name":"Borgan","level":87,"class_id":8,"sex":0},)"
    R"({"id":103,"name":"Pikselle","level":200,"class_id":9,"sex":1},)"
    R"({"id":104,"name":"Mécanor","level":12,"class_id":15,"sex":0}],)"
    R"("game_accounts":[{"id":501,"login":"aventuriere","characters":[)"
    R"({"id":1001,"name":"Arkan","level":42,"class_id":8,"sex":0,"game_account_id":501,"session_slot":0},)"
    R"({"id":1002,"name":"Brume","level":17,"class_id":3,"sex":1,"game_account_id":501,"session_slot":0}],)"
    R"("twin_characters":[)"
    R"({"id":2001,"name":"Ombre","level":12,"class_id":9,"sex":0,"game_account_id":502,"session_slot":1}],)"
    R"("twin_exists":true,"twin_account_id":502}]})";

std::mutex tokens_mutex;
std::set<std::string> tokens;

// Appends 48 lowercase hex digits, high nibble first, from 24 random bytes to the prefix; for
// example, byte 0xA7 adds "a7". On a random-source failure it returns empty text rather than the
// prefix, so the caller's emptiness check works whatever prefix is set.
std::string new_token(const std::string& prefix) {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token = prefix;
  for (unsigned char byte : bytes) {
    token.push_back(HEX[byte >> 4]);
    token.push_back(HEX[byte & 0x0F]);
  }
  return token;
}

void json(httplib::Response& response, int status, std::string_view body) {
  response.status = status;
  response.set_content(std::string(body), "application/json");
}

}  // namespace

void add_demo_account_routes(httplib::Server& server, DemoAccountSettings settings) {
  server.Post("/api/auth/authenticate", [settings](const httplib::Request& request, httplib::Response& response) {
    // A wrong login and a wrong password get the same 400 reply.
    if (request.get_param_value("email") != DEMO_LOGIN || request.get_param_value("password") != settings.password) {
      return json(response, 400, R"({"reason":"invalid_credentials"})");
    }
    const std::string token = new_token(settings.token_prefix);
    if (token.empty()) return json(response, 500, R"({"error":"no token"})");
    {
      std::lock_guard lock(tokens_mutex);
      tokens.insert(token);
      // Printed under the lock and flushed, so a reader of stdout sees each token as soon as it is
      // handed out.
      if (!settings.token_prefix.empty()) {
        std::printf("Demo account service: access token %s\n", token.c_str());
        std::fflush(stdout);
      }
    }
    json(response, 200, R"({"data":{"access_token":")" + token + R"("}})");
  });
  server.Post("/api/launcher/profile", [](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(tokens_mutex);
    // A missing, unknown or logged-out token all give the same 401 "expired" reply.
    if (!tokens.contains(request.get_param_value("access_token"))) return json(response, 401, R"({"reason":"expired"})");
    json(response, 200, DEMO_PROFILE);
  });
  server.Post("/api/auth/logout", [](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(tokens_mutex);
    // Erasing an absent token changes nothing; logout answers 200 either way.
    tokens.erase(request.get_param_value("access_token"));
    json(response, 200, R"({"ok":true})");
  });
}

}  // namespace valmorin::demo
