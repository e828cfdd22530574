#pragma once
// The game password of the running or prewarmed client: the one remembered
// since its start, and the two commands that hand it a new one ("credentials"
// to a running client, "wake" to a prewarmed one). Each line is written under
// the state mutex, so no other command line can interleave with it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "common/secret_buffer.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

// The longest game password accepted, in bytes.
inline constexpr std::size_t MAX_PASSWORD_BYTES = 1024;

// A copy of the remembered password when it was remembered for this game
// account and exactly this main login; none otherwise.
std::optional<SecretBuffer> remembered_password(const TwinsManager& manager, std::uint64_t account_id,
                                                std::string_view login);

// The remembered login is dropped, its password wiped; the client, if any,
// is left as it is. For the end of the run.
void forget_remembered_login(const TwinsManager& manager);

// Writes "credentials" to the held client; once written, a remembered login
// takes the new password (otherwise it is not kept). CLIENT_CLOSED_TEXT
// when no client is held, or the writer's message.
Result<void> send_credentials(const TwinsManager& manager, const SecretBuffer& password);

// Wakes the prewarmed client when it is held for this game account and is
// ready: "wake" is written, the client stops being a prewarmed one and
// remembers this login and password, and the page is told. False, with
// nothing changed, when the client is not such a client or cannot be written
// to: the caller then starts a new one.
bool wake_prewarmed_client(const TwinsManager& manager, Shell& shell, std::uint64_t account_id,
                           std::string_view login, const SecretBuffer& password,
                           std::optional<std::uint64_t> character_id);

}  // namespace valmorin
