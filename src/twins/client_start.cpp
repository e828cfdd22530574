/*
 * Runs its checks in order (launcher closing, game update, bridge install, login, profile folder),
 * then starts the client in a process group, sends "init" and hands the child to install_client.
 * Every return before start_grouped_child happens before any process exists. After it, dropping
 * the StartedChild on a failed pipe check or init write ends the process. start_failure_text maps
 * the step reported by a failed start to its message.
 */
#include "twins/client_start.h"

#include <string>
#include <string_view>
#include <utility>

#include "twins/bridge_check.h"
#include "twins/client_command.h"
#include "twins/main_login.h"
#include "twins/profile_folder.h"

namespace valmorin {

namespace {

// The client cannot run without the guard that ends everything it starts:
// failing to make the guard or to bind the client to it has its own text.
std::string_view start_failure_text(platform::ChildStartStep step) {
  switch (step) {
    case platform::ChildStartStep::guard:
      return CLIENT_GROUP_FAILED_TEXT;
    case platform::ChildStartStep::binding:
      return CLIENT_BINDING_FAILED_TEXT;
    case platform::ChildStartStep::program:
      // The program step falls through to the generic start text.
      break;
  }
  return CLIENT_START_FAILED_TEXT;
}

}  // namespace

Result<void> start_client(const TwinsManager& manager, Shell& shell, ClientStart start) {
  if (manager.is_closing()) return fail(std::string(LAUNCHER_CLOSING_TEXT));
  if (manager.is_game_update_running()) return fail(std::string(GAME_UPDATE_RUNNING_TEXT));
  auto executable = check_bridge_install(start.game_folder);
  if (!executable) return std::move(executable).take_error();
  if (auto valid = check_main_login(start.login); !valid) return valid;
  auto profile = prepare_twin_profile_folder(start.roaming_folder, start.account_id);
  if (!profile) return std::move(profile).take_error();

  // Starts as program, so a failure that reports no step still gets the generic text.
  platform::ChildStartStep failed_step = platform::ChildStartStep::program;
  auto started = platform::start_grouped_child(
      {
          .program = *executable,
          .arguments = {},
          .working_folder = start.game_folder,
          .environment = {{std::string(CONTROL_VARIABLE), std::string(CONTROL_TRANSPORT)}},
          .refused_step = start.refused_step,
      },
      &failed_step);
  if (!started) return fail(std::string(start_failure_text(failed_step)));
  // From here on, returning releases the child, which ends it.
  platform::StartedChild child = std::move(*started);
  // Either missing pipe fails the start before any command is written.
  if (!child.input.valid()) return fail("Canal privé du client indisponible.");
  if (!child.output.valid()) return fail("Canal de retour du client indisponible.");

  ClientCommand init("init");
  init.set("login", start.login)
      .set_secret("password", start.password)
      .set("characterId", start.character_id)
      .set("prewarm", start.prewarm)
      .set("profileDir", profile->string());
  // "init" is the first line the client receives, and it is written before install_client starts
  // any reader of its output.
  if (auto sent = send_client_command(child.input, init, manager.timings().write_deadline); !sent) return sent;

  ClientInstall install{.account_id = start.account_id, .prewarm = start.prewarm, .remembered = std::nullopt};
  // A prewarm start remembers nothing; its login and password are dropped along with start when
  // the function returns.
  if (!start.prewarm) {
    install.remembered =
        RememberedLogin{std::move(start.login), std::move(start.password), start.account_id};
  }
  return install_client(manager, shell, std::move(child), std::move(install));
}

}  // namespace valmorin
