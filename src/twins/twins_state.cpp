/*
 * Builds the initial two-session state, copies it, and turns it into the JSON text of the
 * "twins-state" event. ordered_json keeps keys in insertion order, so the order of the assignments
 * below fixes the order of the output.
 */
#include "twins/twins_state.h"

#include <nlohmann/json.hpp>

#include "common/json_writer.h"

namespace valmorin {

TwinsState initial_twins_state() {
  TwinsState state;
  // Slot 0, then slot 1, which gives the two-session order the page relies on.
  for (std::uint8_t slot : {0, 1}) {
    Session session;
    session.slot = slot;
    session.phase = "closed";
    state.sessions.push_back(std::move(session));
  }
  return state;
}

// A plain member-wise copy; the vectors of sessions and characters are copied along with it.
TwinsState clone_twins_state(const TwinsState& state) { return state; }

nlohmann::ordered_json twins_state_json(const TwinsState& state) {
  using Json = nlohmann::ordered_json;
  Json sessions = Json::array();
  for (const Session& session : state.sessions) {
    Json characters = Json::array();
    for (const RosterCharacter& character : session.characters) {
      characters.push_back(Json{{"id", character.id},
                                {"name", character.name},
                                {"level", character.level},
                                {"class_id", character.class_id},
                                {"sex", character.sex}});
    }
    // Sessions use camelCase keys for the character fields, while the top level uses snake_case,
    // as in account_id.
    sessions.push_back(Json{{"slot", session.slot},
                            {"generation", session.generation},
                            {"phase", session.phase},
                            {"busy", session.busy},
                            {"error", session.error},
                            {"characterId", session.character_id},
                            {"characterName", session.character_name},
                            {"characters", std::move(characters)}});
  }
  Json json = Json::object();
  json["running"] = state.running;
  json["ready"] = state.ready;
  // A state with no game account gives JSON null, not 0.
  json["account_id"] = state.account_id ? Json(*state.account_id) : Json(nullptr);
  json["active"] = state.active;
  json["sessions"] = std::move(sessions);
  json["error"] = state.error;
  return json;
}

std::string serialize_twins_state(const TwinsState& state) { return write_json_compact(twins_state_json(state)); }

}  // namespace valmorin
