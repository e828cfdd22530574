#pragma once
// The body of the `launch` command: the plain game start.
#include <functional>
#include <string_view>

#include "app/launcher_config.h"
#include "common/result.h"

namespace valmorin {

// What the start needs of the rest of the launcher.
struct LaunchContext {
  // Whether a site account is signed in (takes the token lock briefly).
  std::function<bool()> is_signed_in;
  // True while a twin client is held, a prewarmed one included.
  std::function<bool()> is_client_running;
  // Minimises the main window; success when there is no such window. A
  // failure is the shell's description.
  std::function<Result<void>()> minimize_main_window;
};

inline constexpr std::string_view SIGNED_IN_TEXT =
    "Utilisez le compte connecté dans le launcher pour lancer sa session de jeu.";
inline constexpr std::string_view TWIN_CLIENT_OPEN_TEXT =
    "Un client Rizodud est déjà ouvert. Utilisez ses onglets ou Mon compte.";
// Plain apostrophes (U+0027), not typographic ones.
inline constexpr std::string_view GAME_NOT_INSTALLED_TEXT = "Le jeu n'est pas installé : lance d'abord la mise à jour.";
inline constexpr std::string_view GAME_START_FAILED_PREFIX = "Impossible de lancer le jeu : ";
inline constexpr std::string_view MINIMIZE_FAILED_PREFIX = "Impossible de réduire le launcher : ";

// The minimise outcome as the command answers it.
Result<void> format_minimize_error(Result<void> minimized);

// Starts "Dofus Retro.exe" of the install folder as a process of its own
// (working folder the install folder, the launcher's environment, not kept),
// then minimises the main window. The checks run in this order: signed-in
// account, twin client, install folder, game present.
Result<void> launch(const LauncherConfig& config, const LaunchContext& context);

}  // namespace valmorin
