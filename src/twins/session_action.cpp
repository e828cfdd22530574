/*
 * Checks a session action and writes it under the state mutex, clones the state as the answer, and
 * emits the state after the lock is released.
 */
#include "twins/session_action.h"

#include <mutex>

#include "twins/client_command.h"

namespace valmorin {

bool is_session_action(std::string_view action) {
  return action == "select" || action == "reconnect" || action == "close-twin";
}

Result<TwinsState> send_session_action(const TwinsManager& manager, Shell& shell, const std::string& action,
                                       std::uint8_t slot, std::optional<std::uint64_t> character_id) {
  // Only slots 0 and 1 are accepted.
  if (slot > 1) return fail(std::string(TWO_SESSIONS_ONLY_TEXT));
  TwinsState answer;
  {
    std::lock_guard lock(manager.guarded().mutex);
    TwinsShared& shared = manager.guarded().shared;
    if (!shared.state.running || !shared.state.ready) return fail(std::string(CLIENT_NOT_READY_TEXT));
    // The request id is raised and the error emptied even when the client then proves closed or
    // the write fails.
    ++shared.request_id;
    shared.state.error.clear();
    if (!shared.client) return fail(std::string(CLIENT_CLOSED_TEXT));
    ClientCommand command(action);
    command.set("id", shared.request_id).set("slot", std::uint64_t{slot}).set("characterId", character_id);
    if (auto sent = send_client_command(shared.client->input, command, manager.timings().write_deadline); !sent) {
      return std::move(sent).take_error();
    }
    // Cloned under the lock, so the answer matches the state at the moment the line was sent.
    answer = clone_twins_state(shared.state);
  }
  emit_twins_state(manager, shell);
  return answer;
}

}  // namespace valmorin
