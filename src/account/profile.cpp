/*
 * Maps the profile records to JSON both ways. The JsonRecord specialisations list each field's
 * key, in struct order, and mark which may be absent, for the shared strict reader. read_profile
 * feeds that reader the compact text of an answer that was already parsed. profile_json and
 * game_account_json rebuild a normalised value by hand, writing unset ids as null, and
 * write_profile turns it into compact text.
 */
#include "account/profile.h"

#include <string_view>

#include "common/json_reader.h"
#include "common/json_writer.h"

namespace valmorin {

template <>
struct JsonRecord<Character> {
  static constexpr std::string_view name = "Character";
  // The four keys after class_id carry Presence::optional; the first four must be in the answer.
  static constexpr JsonField fields[] = {
      json_field<&Character::id>("id"),
      json_field<&Character::name>("name"),
      json_field<&Character::level>("level"),
      json_field<&Character::class_id>("class_id"),
      json_field<&Character::sex>("sex", Presence::optional),
      json_field<&Character::principal_account_id>("principal_account_id", Presence::optional),
      json_field<&Character::game_account_id>("game_account_id", Presence::optional),
      json_field<&Character::session_slot>("session_slot", Presence::optional),
  };
};

template <>
struct JsonRecord<GameAccount> {
  static constexpr std::string_view name = "GameAccount";
  static constexpr JsonField fields[] = {
      json_field<&GameAccount::id>("id"),
      json_field<&GameAccount::login>("login"),
      json_field<&GameAccount::characters>("characters"),
      json_field<&GameAccount::twin_characters>("twin_characters"),
      json_field<&GameAccount::twin_exists>("twin_exists"),
      // Absent from an object gives none; the array form must still hold it.
      json_field<&GameAccount::twin_account_id>("twin_account_id", Presence::optional_in_object),
  };
};

template <>
struct JsonRecord<Profile> {
  static constexpr std::string_view name = "Profile";
  // Only game_accounts may be left out; username and characters are needed.
  static constexpr JsonField fields[] = {
      json_field<&Profile::username>("username"),
      json_field<&Profile::characters>("characters"),
      json_field<&Profile::game_accounts>("game_accounts", Presence::optional),
  };
};

namespace {

// An unset id becomes JSON null, so its key is still written.
nlohmann::ordered_json optional_id(const std::optional<std::uint64_t>& id) {
  return id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
}

// Every character gets all eight keys in struct order, whatever keys the answer held.
nlohmann::ordered_json characters_json(const std::vector<Character>& characters) {
  auto list = nlohmann::ordered_json::array();
  for (const Character& c : characters) {
    nlohmann::ordered_json item;
    item["id"] = c.id;
    item["name"] = c.name;
    item["level"] = c.level;
    item["class_id"] = c.class_id;
    item["sex"] = c.sex;
    item["principal_account_id"] = optional_id(c.principal_account_id);
    item["game_account_id"] = optional_id(c.game_account_id);
    item["session_slot"] = c.session_slot;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace

// An indent of -1 gives compact text, and the replace handler puts a replacement character in
// place of invalid UTF-8 instead of throwing.
Result<Profile> read_profile(const WipingJson& answer) {
  // The answer was parsed already, a repeated key keeping its last value;
  // its compact text goes through the shared strict reader.
  return read_json<Profile>(answer.dump(-1, ' ', false, WipingJson::error_handler_t::replace));
}

// twin_account_id is always written, as null when unset.
nlohmann::ordered_json game_account_json(const GameAccount& account) {
  nlohmann::ordered_json item;
  item["id"] = account.id;
  item["login"] = account.login;
  item["characters"] = characters_json(account.characters);
  item["twin_characters"] = characters_json(account.twin_characters);
  item["twin_exists"] = account.twin_exists;
  item["twin_account_id"] = optional_id(account.twin_account_id);
  return item;
}

nlohmann::ordered_json profile_json(const Profile& profile) {
  nlohmann::ordered_json value;
  value["username"] = profile.username;
  value["characters"] = characters_json(profile.characters);
  // With no game accounts the key is left out, not written as null, so an absent list stays
  // different from an empty one.
  if (profile.game_accounts) {
    auto accounts = nlohmann::ordered_json::array();
    for (const GameAccount& account : *profile.game_accounts) accounts.push_back(game_account_json(account));
    value["game_accounts"] = std::move(accounts);
  }
  return value;
}

// Compact text of the same value profile_json builds.
std::string write_profile(const Profile& profile) { return write_json_compact(profile_json(profile)); }

}  // namespace valmorin
