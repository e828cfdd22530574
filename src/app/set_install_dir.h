#pragma once
// The body of the `set_install_dir` command.
#include <functional>
#include <string_view>

#include "common/result.h"
#include "app/launcher_status.h"

namespace valmorin {

// What changing the install folder needs of the twin client's owner.
struct TwinClientGuard {
  // Shuts an idle prewarmed client down and waits for it; nothing when there
  // is none.
  std::function<void()> stop_idle_prewarmed_client;
  // True while a client is held, a prewarmed one included.
  std::function<bool()> is_client_running;
};

inline constexpr std::string_view CLOSE_SESSIONS_BEFORE_FOLDER_CHANGE_TEXT =
    "Fermez les sessions de jeu avant de changer le dossier du client.";
inline constexpr std::string_view EMPTY_FOLDER_TEXT = "Dossier vide";

// Stores `dir` exactly as received and answers the new status. The folder
// itself is neither created nor checked.
Result<LauncherStatus> set_install_dir(const LauncherConfig& config, const TwinClientGuard& twins, std::string_view dir);

}  // namespace valmorin
