#pragma once
// The twin state that the page is shown: whether a client runs and is ready,
// its game account, the session in front, the two sessions and one message.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_reader.h"

namespace valmorin {

struct RosterCharacter {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t level = 0;
  std::uint32_t class_id = 0;
  std::uint8_t sex = 0;
};

// One game session as the client reports it; slot 0 is the principal, 1 the
// twin.
struct Session {
  std::uint8_t slot = 0;
  std::uint64_t generation = 0;  // the client's own counter, passed on
  std::string phase;
  bool busy = false;
  std::string error;  // the client's problem code, empty for none
  std::uint64_t character_id = 0;  // 0 for none
  std::string character_name;
  std::vector<RosterCharacter> characters;
};

struct TwinsState {
  bool running = false;  // a client is held, a prewarmed one included
  bool ready = false;
  std::optional<std::uint64_t> account_id;
  std::uint8_t active = 0;  // the slot shown in front
  std::vector<Session> sessions;  // always two: slot 0, then slot 1
  std::string error;  // the message for the twin view, empty for none
};

// Nothing running, no game account, both sessions "closed".
TwinsState initial_twins_state();

// A deep copy, for a caller that keeps it after the state mutex is released.
TwinsState clone_twins_state(const TwinsState& state);

// The JSON form: an object with the fields in declaration order.
nlohmann::ordered_json twins_state_json(const TwinsState& state);
// That object as compact text, keys in declaration order (sessions' keys
// `characterId` and `characterName` as the page knows them).
std::string serialize_twins_state(const TwinsState& state);

// The client's records, in object form (unknown keys ignored) or as an array
// of their values in the order of the fields above.
template <>
struct JsonRecord<RosterCharacter> {
  static constexpr std::string_view name = "RosterCharacter";
  static constexpr JsonField fields[] = {
      json_field<&RosterCharacter::id>("id"),
      json_field<&RosterCharacter::name>("name"),
      json_field<&RosterCharacter::level>("level"),
      json_field<&RosterCharacter::class_id>("class_id"),
      json_field<&RosterCharacter::sex>("sex"),
  };
};

template <>
struct JsonRecord<Session> {
  static constexpr std::string_view name = "Session";
  static constexpr JsonField fields[] = {
      json_field<&Session::slot>("slot"),
      json_field<&Session::generation>("generation", Presence::optional_in_object),
      json_field<&Session::phase>("phase"),
      json_field<&Session::busy>("busy", Presence::optional),
      json_field<&Session::error>("error", Presence::optional),
      json_field<&Session::character_id>("characterId", Presence::optional),
      json_field<&Session::character_name>("characterName", Presence::optional),
      json_field<&Session::characters>("characters", Presence::optional),
  };
};

}  // namespace valmorin
