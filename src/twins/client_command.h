#pragma once
// The one writer of commands to the twin client: one line of compact JSON,
// keys in byte order, then a line feed, written within a deadline. Secret
// texts (game passwords) are only ever copied into wiping buffers.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "common/secret_buffer.h"
#include "platform/pipe_ends.h"

namespace valmorin {

inline constexpr std::string_view INVALID_CLIENT_COMMAND_TEXT = "Commande du client invalide.";
inline constexpr std::string_view CLIENT_NOT_RESPONDING_TEXT = "Le client ne répond plus. Reconnectez les sessions.";

// How long one command line may wait for the client to make room in its input.
inline constexpr std::chrono::milliseconds CLIENT_WRITE_DEADLINE{2000};

// One command: `op` and `v` (1) and the members its operation needs.
class ClientCommand {
 public:
  explicit ClientCommand(std::string op);

  ClientCommand& set(const std::string& key, bool value);
  ClientCommand& set(const std::string& key, std::uint64_t value);
  ClientCommand& set(const std::string& key, std::string text);
  // Without it a literal would be taken as a boolean.
  ClientCommand& set(const std::string& key, const char* text) { return set(key, std::string(text)); }
  // Null when none.
  ClientCommand& set(const std::string& key, std::optional<std::uint64_t> value);
  // Only a reference is kept: the secret stays in the caller's buffer, which
  // must outlive the command.
  ClientCommand& set_secret(const std::string& key, const SecretBuffer& secret);

  using Value = std::variant<std::nullptr_t, bool, std::uint64_t, std::string, const SecretBuffer*>;
  // Ordered by the keys' bytes.
  const std::map<std::string, Value>& members() const { return members_; }

 private:
  std::map<std::string, Value> members_;
};

// The command's line, built in a wiping buffer sized before the first byte is
// written, so no copy of it is ever left behind. INVALID_CLIENT_COMMAND_TEXT
// when a text is not UTF-8.
Result<SecretBuffer> client_command_line(const ClientCommand& command);

// Writes the command's line to the client's input; the buffer is wiped
// whatever happens. CLIENT_NOT_RESPONDING_TEXT when the client is gone, does
// not read within the deadline, or a torn earlier line closed the channel.
Result<void> send_client_command(platform::PipeWriter& input, const ClientCommand& command,
                                 std::chrono::milliseconds deadline = CLIENT_WRITE_DEADLINE);

}  // namespace valmorin
