#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "config/app_context.h"
#include "config/web_files.h"
#include "main/command_line_modes.h"
#include "app/dispatch_command.h"
#include "main/fatal_stop.h"
#include "app/managed_state.h"
#include "update/old_executable.h"
#include "app/window_events.h"
#include "platform/curl_memory.h"
#include "platform/process_dumpability.h"
#include "platform/thread_with_stack.h"
#include "shell/gtk/gtk_shell.h"

namespace valmorin {

namespace {

[[noreturn]] void run_normally(const LauncherConfig& config, const std::vector<std::string>& args) {
  GtkShellBuilder builder;
  builder.single_instance(handle_second_instance);
  builder.dialogs();
  builder.local_data_folder(config.local_folder);
  ManagedState state;  // a signed-out AccountSession, a TwinsManager with nothing running
  state.config = std::make_shared<const LauncherConfig>(config);
  builder.window_events([state](Shell& shell, ShellWindow& window, WindowEvent& event) {
    handle_window_event(shell, state, window, event);
  });
  builder.commands([state](Shell& shell, CommandCall call) { return dispatch_command(shell, state, std::move(call)); });
  builder.at_exit([state] { forget_secrets_at_exit(state); });

  std::optional<AppContext> context;
  auto started = platform::run_on_thread_with_stack(CONTEXT_THREAD_STACK, [&] {
    try {
      context = build_app_context(UI_ASSETS);
    } catch (...) {
      // Reported below, on the main thread.
    }
  });
  if (!started) fatal_stop("unable to create thread with 8MiB stack: " + started.error());
  if (!context) fatal_stop("le contexte de l’application n’a pas pu être construit");

  auto shell = builder.build(*context, args);
  if (!shell) fatal_stop("erreur au démarrage du launcher: " + shell.error());
  if (!*shell) std::exit(0);  // a launcher was running: it took this start over
  (*shell)->run();
}

}  // namespace

}  // namespace valmorin

int main(int argc, char** argv) {
  // Before a secret exists: no core file or crash report holds the session,
  // and no other process of the user reads or traces this one. The system
  // refuses neither to a process for itself.
  (void)valmorin::platform::make_process_undumpable();
  // Before anything else touches libcurl: it keeps the memory functions of
  // its first start. A failure shows later, as each client's own.
  (void)valmorin::platform::start_curl_with_wiping_memory();
  const valmorin::LauncherConfig config = valmorin::resolve_launcher_config();
  if (config.self_path) valmorin::remove_old_executable(*config.self_path);

  std::vector<std::string> args(argv, argv + argc);
  for (const std::string& arg : args) {
    if (!valmorin::is_valid_utf8(arg)) valmorin::fatal_stop("un argument de la ligne de commande n’est pas un texte Unicode valide");
  }
  if (valmorin::run_command_line_mode(config, args)) return 0;

  valmorin::run_normally(config, args);
}
