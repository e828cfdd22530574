#pragma once
// The `update` command around the update run: the twin checks, the run with
// its progress sent to the page, and the restart after a self-update.
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "app/managed_state.h"
#include "update/run_update.h"
#include "shell/shell.h"

namespace valmorin {

inline constexpr std::string_view CLOSE_TWIN_SESSIONS_TEXT =
    "Fermez les sessions de jeu avant de mettre le client à jour.";
inline constexpr std::string_view RELAUNCH_FAILED_PREFIX = "Relance du launcher impossible : ";

// Starts the launcher's new executable without arguments, in the launcher's
// working folder and environment, as a process that outlives this one.
Result<void> start_new_launcher(const std::filesystem::path& executable);

// What the command waits on or starts; tests pass their own.
struct UpdateCommandSeams {
  UpdateSeams run;
  std::function<Result<void>(const std::filesystem::path&)> start_launcher = start_new_launcher;
};

// The list's version after a complete run; "__restart__" once the new
// launcher was started and the application asked to end; or one error text.
Result<std::string> run_update_command(Shell& shell, const ManagedState& state, const UpdateCommandSeams& seams = {});

}  // namespace valmorin
