#pragma once
// Starts the prepared game client for one game account: the bridge and login
// checks, its profile folder, the process with its private channel, "init"
// as its first command, then its install as the current client. It does not
// wait for the client to be ready. The caller holds the operation lock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/secret_buffer.h"
#include "shell/shell.h"
#include "twins/twins_manager.h"

namespace valmorin {

inline constexpr std::string_view LAUNCHER_CLOSING_TEXT = "Le launcher est en cours de fermeture.";
inline constexpr std::string_view GAME_UPDATE_RUNNING_TEXT =
    "Mise à jour du jeu en cours : attendez sa fin avant d’ouvrir les sessions.";
inline constexpr std::string_view CLIENT_START_FAILED_TEXT = "Impossible de démarrer le client Rizodud.";
inline constexpr std::string_view CLIENT_GROUP_FAILED_TEXT = "Impossible de créer le groupe de processus du client.";
inline constexpr std::string_view CLIENT_BINDING_FAILED_TEXT = "Impossible de garantir la fermeture des deux sessions.";
inline constexpr std::string_view CONTROL_VARIABLE = "VALMORIN_TWINS_CONTROL";
inline constexpr std::string_view CONTROL_TRANSPORT = "stdio-v1";

struct ClientStart {
  std::filesystem::path game_folder;
  // The per-user application data folder; none when unknown.
  std::optional<std::filesystem::path> roaming_folder;
  std::uint64_t account_id = 0;
  std::string login;  // the main game account's, never the twin's
  SecretBuffer password;  // empty for a prewarm start
  std::optional<std::uint64_t> character_id;
  bool prewarm = false;
  // Tests: this step of the process start fails as if the system had refused it.
  std::optional<platform::ChildStartStep> refused_step;
};

// On success the client is held, running and not yet ready. Every failure
// leaves the previous state as it was, and a process already started is
// ended. The password is remembered only by a normal start; it is wiped on
// every other path.
Result<void> start_client(const TwinsManager& manager, Shell& shell, ClientStart start);

}  // namespace valmorin
