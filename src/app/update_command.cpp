#include "app/update_command.h"

#include <string>
#include <system_error>

#include "app/install_folder.h"
#include "app/progress_event.h"
#include "platform/os_error.h"
#include "platform/process_start.h"

namespace valmorin {

Result<void> start_new_launcher(const std::filesystem::path& executable) {
  std::error_code error;
  const std::filesystem::path working_folder = std::filesystem::current_path(error);
  if (error) return fail(platform::os_error_text(error));
  return platform::start_process(
      {.argv = {executable.string()}, .search_path = false, .working_folder = working_folder, .new_session = true});
}

namespace {

// The new launcher takes over: the single-instance service is given up first,
// or the new process would find this one and hand its start over to it.
Result<std::string> restart(Shell& shell, const LauncherConfig& config, const UpdateCommandSeams& seams) {
  const auto& executable = config.self_path;
  if (!executable) return fail(executable.error());
  shell.release_single_instance();
  if (auto started = seams.start_launcher(*executable); !started) {
    // This launcher goes on: a later start must still find it.
    shell.reclaim_single_instance();
    return fail(std::string(RELAUNCH_FAILED_PREFIX) + started.error());
  }
  shell.exit(0);
  return std::string(RESTART_RESULT);
}

// Ends the game update's mark however the run ends.
class GameUpdateMark {
 public:
  explicit GameUpdateMark(TwinsManager& twins) : twins_(twins) {}
  GameUpdateMark(const GameUpdateMark&) = delete;
  GameUpdateMark& operator=(const GameUpdateMark&) = delete;
  ~GameUpdateMark() { twins_.set_game_update_running(false); }

 private:
  TwinsManager& twins_;
};

}  // namespace

Result<std::string> run_update_command(Shell& shell, const ManagedState& state, const UpdateCommandSeams& seams) {
  TwinsManager& twins = *state.twins;
  {
    // Taken in turn with the twin operations: a client start under way ends
    // first (and then refuses this update), and none begins until the game
    // files are in place.
    const FairLockGuard turn = lock_twins_operations(twins);
    if (has_idle_prewarmed_client(twins)) shutdown_client_async(twins, shell);
    if (is_client_running(twins)) return fail(std::string(CLOSE_TWIN_SESSIONS_TEXT));
    twins.set_game_update_running(true);
  }
  const GameUpdateMark mark(twins);
  const ProgressSink sink = send_progress_event(shell);
  const LauncherConfig& config = *state.config;
  auto install_dir = resolve_install_dir(config);
  if (!install_dir) return std::move(install_dir).take_error();
  UpdateLocations where{*install_dir, config.update_base_url, std::nullopt};
  if (config.self_path) where.own_executable = *config.self_path;
  auto result = run_update(where, sink, seams.run);
  if (!result) return result;
  if (*result == RESTART_RESULT) return restart(shell, config, seams);
  return result;
}

}  // namespace valmorin
