/*
 * Reads and updates the remembered login, and writes password-carrying commands to the held
 * client, always under the manager's state mutex. Each function holds the lock for its whole work.
 * So the check of the client and the write of its line happen without another thread changing the
 * shared state in between.
 */
#include "twins/client_credentials.h"

#include <mutex>
#include <string>

#include "twins/client_command.h"
#include "twins/session_action.h"

namespace valmorin {

std::optional<SecretBuffer> remembered_password(const TwinsManager& manager, std::uint64_t account_id,
                                                std::string_view login) {
  std::lock_guard lock(manager.guarded().mutex);
  const auto& remembered = manager.guarded().shared.remembered;
  // The login is compared byte for byte, so a login that differs only in letter case gets no
  // password.
  if (!remembered || remembered->login_account_id != account_id || remembered->login != login) return std::nullopt;
  return remembered->password.copy();
}

void forget_remembered_login(const TwinsManager& manager) {
  std::lock_guard lock(manager.guarded().mutex);
  manager.guarded().shared.remembered.reset();  // the password wipes itself
}

Result<void> send_credentials(const TwinsManager& manager, const SecretBuffer& password) {
  std::lock_guard lock(manager.guarded().mutex);
  TwinsShared& shared = manager.guarded().shared;
  if (!shared.client) return fail(std::string(CLIENT_CLOSED_TEXT));
  ClientCommand credentials("credentials");
  credentials.set_secret("password", password);
  if (auto sent = send_client_command(shared.client->input, credentials, manager.timings().write_deadline); !sent) {
    return sent;
  }
  // The remembered password is replaced only after the line was written; a failed write leaves it
  // as it was.
  if (shared.remembered) shared.remembered->password = password.copy();
  return {};
}

bool wake_prewarmed_client(const TwinsManager& manager, Shell& shell, std::uint64_t account_id,
                           std::string_view login, const SecretBuffer& password,
                           std::optional<std::uint64_t> character_id) {
  {
    std::lock_guard lock(manager.guarded().mutex);
    TwinsShared& shared = manager.guarded().shared;
    if (!shared.prewarm || shared.state.account_id != account_id || !shared.state.ready || !shared.client) {
      return false;
    }
    ClientCommand wake("wake");
    wake.set_secret("password", password).set("characterId", character_id);
    if (!send_client_command(shared.client->input, wake, manager.timings().write_deadline)) return false;
    // These changes happen only after a successful write, so a failure returns false with the
    // state untouched.
    shared.prewarm = false;
    shared.remembered = RememberedLogin{std::string(login), password.copy(), account_id};
  }
  // Emitted after the lock's scope has closed, so the state mutex is no longer held here.
  emit_twins_state(manager, shell);
  return true;
}

}  // namespace valmorin
