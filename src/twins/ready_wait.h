#pragma once
// The wait of a twin connect for the client it has just started: the client
// must report ready within the manager's connect time-out.
#include "common/result.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

inline constexpr std::string_view CLIENT_START_TIMEOUT_TEXT =
    "Le client n’a pas démarré à temps. Réessayez après vérification du client.";
inline constexpr std::string_view LAUNCHER_CLOSES_TEXT = "Le launcher se ferme.";
inline constexpr std::string_view CLIENT_STOPPED_AT_START_TEXT =
    "Le client s’est arrêté au démarrage. Vérifiez son installation.";

// Looks at the state every ready poll until the client is ready. A time-out
// or a close request shuts the client down first; a client that stopped by
// itself is already gone.
Result<void> wait_for_ready_client(const TwinsManager& manager, Shell& shell);

}  // namespace valmorin
