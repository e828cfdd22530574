#pragma once
// A session action ("select", "reconnect", "close-twin", "open") sent to the
// running client on behalf of the page.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

inline constexpr std::string_view TWO_SESSIONS_ONLY_TEXT = "Deux sessions seulement : principal et jumeau.";
inline constexpr std::string_view CLIENT_NOT_READY_TEXT =
    "Le client n’est pas encore prêt. Patientez ou reconnectez-le.";
inline constexpr std::string_view CLIENT_CLOSED_TEXT = "Client fermé.";

// The actions the page may send: exactly "select", "reconnect", "close-twin".
bool is_session_action(std::string_view action);

// Sends the action under a new request id, with the twin message emptied, and
// answers the state (not the snapshot: a prewarmed client's state too). The
// callers check the action's name. The line is written under the state mutex,
// within the write deadline.
Result<TwinsState> send_session_action(const TwinsManager& manager, Shell& shell, const std::string& action,
                                       std::uint8_t slot, std::optional<std::uint64_t> character_id);

}  // namespace valmorin
