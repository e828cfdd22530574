/*
 * Starts the game process from the resolved install folder after refusing when an account is
 * signed in, a twin client is held or the game is missing, then minimises the main window.
 */
#include "app/launch_game.h"

#include <string>

#include "update/game_executable.h"
#include "app/install_folder.h"
#include "platform/process_start.h"

namespace valmorin {

Result<void> format_minimize_error(Result<void> minimized) {
  if (!minimized) return fail(std::string(MINIMIZE_FAILED_PREFIX) + minimized.error());
  return {};
}

Result<void> launch(const LauncherConfig& config, const LaunchContext& context) {
  // Each refusal answers with its fixed text before anything on disk is looked at.
  if (context.is_signed_in()) return fail(std::string(SIGNED_IN_TEXT));
  if (context.is_client_running()) return fail(std::string(TWIN_CLIENT_OPEN_TEXT));
  auto install_dir = resolve_install_dir(config);
  if (!install_dir) return std::move(install_dir).take_error();
  if (!game_present(*install_dir)) return fail(std::string(GAME_NOT_INSTALLED_TEXT));
  // search_path false makes the executable's full path be used as given rather than looked up.
  if (auto started = platform::start_process({.argv = {game_executable_path(*install_dir).string()},
                                              .search_path = false,
                                              .working_folder = *install_dir,
                                              .new_session = true});
      !started) {
    return fail(std::string(GAME_START_FAILED_PREFIX) + started.error());
  }
  // The game has already started here, yet a failed minimise still answers as a failure carrying
  // the prefix.
  return format_minimize_error(context.minimize_main_window());
}

}  // namespace valmorin
