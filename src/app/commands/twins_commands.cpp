/*
 * Runs the twin session commands: connect, session actions, close, status and prewarm. Connect and
 * prewarm take the twins operation lock first, then ask the account service for the game account.
 * Connect then drives a client already running for that account, or refuses when another account's
 * client runs. Otherwise it starts the sessions, waking a prewarmed client for slot 0 or starting
 * a new one. The password comes from the call, else the one remembered for the game account, else
 * the site password saved at sign-in.
 */
#include "app/commands/twins_commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include "account/site_account.h"
#include "app/commands/account_commands.h"
#include "app/install_folder.h"
#include "app/main_window_lookup.h"
#include "twins/bridge_check.h"
#include "twins/client_credentials.h"
#include "twins/client_start.h"
#include "twins/main_login.h"
#include "twins/ready_wait.h"
#include "twins/session_action.h"

namespace valmorin {

namespace {

// Answered for a password over MAX_PASSWORD_BYTES, both for a running client and at start.
constexpr std::string_view INVALID_PASSWORD_TEXT = "Mot de passe invalide.";

CommandAnswer answer(Result<TwinsState> state) {
  if (!state) return fail(state.error());
  return twins_state_json(*state);
}

// A missing or failed minimise is no reason to fail a connect.
void minimize_main_window(Shell& shell) {
  if (auto window = main_window(shell)) (void)window->minimize();
}

// No character id passes. Otherwise the id must be among the characters for slot 0, or among the
// twin characters for any other slot.
Result<void> check_character(const GameAccount& account, std::uint8_t slot, std::optional<std::uint64_t> id) {
  if (!id) return {};
  const auto& characters = slot == 0 ? account.characters : account.twin_characters;
  if (std::any_of(characters.begin(), characters.end(), [&](const Character& c) { return c.id == *id; })) return {};
  return fail("Ce personnage n’appartient pas à cette session du compte.");
}

// Phases in which the session had dropped; after a new password such a slot is reconnected, not
// opened.
bool is_reconnect_phase(std::string_view phase) {
  return phase == "disconnected" || phase == "crashed" || phase == "login" || phase == "error";
}

// The client already runs for this game account: a new password goes first,
// then the session is opened, or reconnected when it had dropped.
Result<TwinsState> drive_running_client(Shell& shell, const TwinsManager& twins, const TwinsState& snapshot,
                                        const TwinsConnectArgs& args, const SecretBuffer& password) {
  // An empty password sends no credentials and just opens the slot.
  if (password.empty()) return send_session_action(twins, shell, "open", args.slot, args.character_id);
  if (password.size() > MAX_PASSWORD_BYTES) return fail(std::string(INVALID_PASSWORD_TEXT));
  if (auto sent = send_credentials(twins, password); !sent) return std::move(sent).take_error();
  // A slot beyond the snapshot's sessions counts as not dropped and gets "open".
  const bool dropped = args.slot < snapshot.sessions.size() && is_reconnect_phase(snapshot.sessions[args.slot].phase);
  return send_session_action(twins, shell, dropped ? "reconnect" : "open", args.slot, args.character_id);
}

// No client runs for a game account (at most a prewarmed one): wake the
// prewarmed one when it can be, else start a new client and wait for it.
Result<TwinsState> start_sessions(Shell& shell, const ManagedState& state, const GameAccount& account,
                                  const TwinsConnectArgs& args, SecretBuffer given) {
  const TwinsManager& twins = *state.twins;
  std::optional<SecretBuffer> password;
  if (!given.empty()) {
    password = std::move(given);
  } else if (auto remembered = remembered_password(twins, args.account_id, account.login)) {
    password = std::move(remembered);
  } else {
    password = copy_saved_password(*state.account);
  }
  if (!password) return fail("Saisissez une fois le mot de passe de ce compte de jeu.");
  if (password->size() > MAX_PASSWORD_BYTES) return fail(std::string(INVALID_PASSWORD_TEXT));

  // Only slot 0 can wake a prewarmed client; the wake needs the password found above.
  if (args.slot == 0 &&
      wake_prewarmed_client(twins, shell, args.account_id, account.login, *password, args.character_id)) {
    minimize_main_window(shell);
    return snapshot_state(twins);
  }

  // Whatever client remains, such as a prewarmed one that was not woken, is asked to shut down
  // before a new one starts.
  shutdown_client_async(twins, shell);
  auto install_dir = resolve_install_dir(*state.config);
  if (!install_dir) return std::move(install_dir).take_error();
  // The character goes with the start only for slot 0; slot 1 opens with its character once the
  // client is ready.
  auto started = start_client(twins, shell,
                              {.game_folder = *install_dir,
                               .roaming_folder = state.config->roaming_folder,
                               .account_id = args.account_id,
                               .login = account.login,
                               .password = std::move(*password),
                               .character_id = args.slot == 0 ? args.character_id : std::nullopt,
                               .prewarm = false,
                               .refused_step = std::nullopt});
  if (!started) return std::move(started).take_error();
  if (auto ready = wait_for_ready_client(twins, shell); !ready) return std::move(ready).take_error();
  if (args.slot == 1) {
    // A failed open returns its error before the window is minimised.
    if (auto opened = send_session_action(twins, shell, "open", 1, args.character_id); !opened) return opened;
  }
  minimize_main_window(shell);
  return snapshot_state(twins);
}

Result<TwinsState> connect(Shell& shell, const ManagedState& state, const TwinsConnectArgs& args) {
  const TwinsManager& twins = *state.twins;
  // Held until connect returns, around the account fetch and every client step.
  const FairLockGuard turn = lock_twins_operations(twins);
  if (twins.is_closing()) return fail(std::string(LAUNCHER_CLOSING_TEXT));
  if (args.slot > 1) return fail(std::string(TWO_SESSIONS_ONLY_TEXT));
  auto account = fetch_game_account(*state.account, account_service_settings(state), args.account_id);
  if (!account) return std::move(account).take_error();
  // The twin logs in as the principal login with a ".jumeau" suffix, so an over-long login is
  // refused before any client work.
  if (args.slot == 1 && account->login.size() > MAX_TWIN_BASE_LOGIN) {
    return fail("Le nom du principal dépasse 43 caractères : le suffixe .jumeau ne tient pas dans la limite de "
                "ce client.");
  }
  if (auto owned = check_character(*account, args.slot, args.character_id); !owned) {
    return std::move(owned).take_error();
  }
  // With no password given the buffer is empty, which the later steps read as none given.
  SecretBuffer given(args.password.value_or(std::string_view()));
  const TwinsState snapshot = snapshot_state(twins);
  if (snapshot.running && snapshot.account_id == args.account_id) {
    return drive_running_client(shell, twins, snapshot, args, given);
  }
  if (snapshot.running) return fail("Fermez les sessions actuelles avant de changer de compte de jeu.");
  return start_sessions(shell, state, *account, args, std::move(given));
}

Result<void> prewarm(Shell& shell, const ManagedState& state, std::uint64_t account_id) {
  const TwinsManager& twins = *state.twins;
  const FairLockGuard turn = lock_twins_operations(twins);
  // A closing launcher prewarms nothing, and this is not an error.
  if (twins.is_closing()) return {};
  {
    // Any client, prewarmed or not, makes prewarm do nothing; the check runs under the guarded
    // mutex.
    std::lock_guard lock(twins.guarded().mutex);
    if (twins.guarded().shared.client) return {};
  }
  auto account = fetch_game_account(*state.account, account_service_settings(state), account_id);
  if (!account) return std::move(account).take_error();
  auto install_dir = resolve_install_dir(*state.config);
  if (!install_dir) return std::move(install_dir).take_error();
  // Prewarm checks the bridge install before it starts a client.
  if (auto bridge = check_bridge_install(*install_dir); !bridge) return std::move(bridge).take_error();
  // Starts with an empty password and no character; connect later wakes it with the real ones.
  return start_client(twins, shell,
                      {.game_folder = *install_dir,
                       .roaming_folder = state.config->roaming_folder,
                       .account_id = account_id,
                       .login = account->login,
                       .password = SecretBuffer(),
                       .character_id = std::nullopt,
                       .prewarm = true,
                       .refused_step = std::nullopt});
}

}  // namespace

CommandAnswer twins_connect_command(Shell& shell, const ManagedState& state, const TwinsConnectArgs& args) {
  return answer(connect(shell, state, args));
}

CommandAnswer twins_action_command(Shell& shell, TwinsManager& twins, std::string_view action, std::uint8_t slot) {
  if (!is_session_action(action)) return fail("Action de session invalide.");
  // close-twin is accepted only for slot 1.
  if (action == "close-twin" && slot != 1) return fail("Seul l’onglet jumeau peut être fermé indépendamment.");
  return answer(send_session_action(twins, shell, std::string(action), slot, std::nullopt));
}

// The snapshot is taken right after the shutdown is asked for, under the same operation lock.
CommandAnswer twins_close_command(Shell& shell, TwinsManager& twins) {
  const FairLockGuard turn = lock_twins_operations(twins);
  shutdown_client_async(twins, shell);
  return twins_state_json(snapshot_state(twins));
}

CommandAnswer twins_status_command(TwinsManager& twins) { return twins_state_json(snapshot_state(twins)); }

CommandAnswer twins_prewarm_command(Shell& shell, const ManagedState& state, std::uint64_t account_id) {
  // A prewarm that did nothing, or started a client, answers null.
  if (auto started = prewarm(shell, state, account_id); !started) return fail(started.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
