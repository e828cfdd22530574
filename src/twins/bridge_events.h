#pragma once
// The client's events ("ready", "state", "ack", "fatal", "error") applied to
// the twin state.
#include <string_view>

#include <nlohmann/json.hpp>

#include "twins/twins_manager.h"

namespace valmorin {

inline constexpr std::string_view CLIENT_FAILED_TEXT =
    "Le client Rizodud a rencontré une erreur. Reconnectez les sessions.";
inline constexpr std::string_view SESSION_STILL_RUNNING_TEXT =
    "Cette session est encore connectée. Basculez vers son onglet.";
inline constexpr std::string_view SESSION_ALREADY_OPEN_TEXT =
    "Un autre personnage occupe cette session. Les personnages de la colonne Principal jouent sur le principal ; "
    "utilisez la colonne Jumeau pour la seconde session.";
inline constexpr std::string_view ACTION_UNAVAILABLE_TEXT =
    "Cette action n’est pas disponible dans l’état actuel du client.";

// True only for the JSON string "client".
bool is_client_source(const nlohmann::json& value);

// Applies one event; a value that is not an object, an unknown or missing
// `event`, or a report that breaks the rules changes nothing. Called with the
// state mutex held.
void apply_bridge_event(TwinsShared& shared, const nlohmann::json& event);

}  // namespace valmorin
