#pragma once
// The site profile as the account service answers it and as the page gets it
// back: a normalised copy, fields in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/wiping_json.h"

namespace valmorin {

struct Character {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t level = 0;
  std::uint32_t class_id = 0;
  std::uint32_t sex = 0;
  std::optional<std::uint64_t> principal_account_id;
  std::optional<std::uint64_t> game_account_id;
  std::uint8_t session_slot = 0;
};

struct GameAccount {
  std::uint64_t id = 0;
  std::string login;
  std::vector<Character> characters;
  std::vector<Character> twin_characters;
  bool twin_exists = false;
  std::optional<std::uint64_t> twin_account_id;
};

struct Profile {
  std::string username;
  std::vector<Character> characters;
  std::optional<std::vector<GameAccount>> game_accounts;
};

// Fails with the strict reader's own description; callers show the player
// their own text instead.
Result<Profile> read_profile(const WipingJson& answer);

// Compact JSON text; `profile_json` is the same as a value, for a command's answer.
nlohmann::ordered_json profile_json(const Profile& profile);
nlohmann::ordered_json game_account_json(const GameAccount& account);
std::string write_profile(const Profile& profile);

}  // namespace valmorin
