/*
 * Turns a ClientCommand into one compact JSON line held in a SecretBuffer, then writes that line
 * to the client's input pipe. walk_command and walk_string produce the line as a series of pieces
 * handed to a callback. client_command_line runs the same walk twice: first it adds up the piece
 * sizes, then it appends the pieces into a buffer reserved to exactly that size. Every text is
 * checked as UTF-8 before any byte is produced.
 */
#include "twins/client_command.h"

#include <charconv>
#include <type_traits>
#include <utility>

#include "common/text.h"

namespace valmorin {

namespace {

// Walks a text as a JSON string literal, handing each piece to `out`, so the
// same walk first counts the bytes and then writes them.
template <class Out>
void walk_string(std::string_view text, Out&& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out(std::string_view("\""));
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes from 0x20 up, other than the quote and the backslash, stay in the current run, which
    // is copied in one piece when an escaped byte or the end interrupts it; UTF-8 bytes above 0x7F
    // pass through unchanged.
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out(text.substr(run, i - run));
    run = i + 1;
    switch (byte) {
      case '"': out(std::string_view("\\\"")); break;
      case '\\': out(std::string_view("\\\\")); break;
      case '\b': out(std::string_view("\\b")); break;
      case '\f': out(std::string_view("\\f")); break;
      case '\n': out(std::string_view("\\n")); break;
      case '\r': out(std::string_view("\\r")); break;
      case '\t': out(std::string_view("\\t")); break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        out(std::string_view(escaped, sizeof escaped));
      }
    }
  }
  // The run after the last escaped byte; for a text with nothing to escape, this is the whole
  // text.
  out(text.substr(run));
  out(std::string_view("\""));
}

template <class Out>
void walk_command(const ClientCommand& command, Out&& out) {
  out(std::string_view("{"));
  bool first = true;
  // members() is a std::map, so keys come out sorted by their bytes, and "op" and "v" sit among
  // the others in that order.
  for (const auto& [key, value] : command.members()) {
    if (!first) out(std::string_view(","));
    first = false;
    walk_string(key, out);
    out(std::string_view(":"));
    std::visit(
        [&](const auto& held) {
          using T = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            out(std::string_view("null"));
          } else if constexpr (std::is_same_v<T, bool>) {
            out(std::string_view(held ? "true" : "false"));
          } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            // Twenty characters hold the largest uint64_t, which has 20 digits, so to_chars always
            // has room.
            char digits[20];
            auto end = std::to_chars(digits, digits + sizeof digits, held).ptr;
            out(std::string_view(digits, static_cast<std::size_t>(end - digits)));
          } else if constexpr (std::is_same_v<T, std::string>) {
            walk_string(held, out);
          } else {
            // The remaining alternative is the SecretBuffer pointer, whose bytes are escaped
            // straight from the caller's buffer.
            walk_string(held->view(), out);
          }
        },
        value);
  }
  out(std::string_view("}\n"));
}

// Keys, plain texts and secrets are checked; null, booleans and numbers have no text to check.
bool texts_are_utf8(const ClientCommand& command) {
  for (const auto& [key, value] : command.members()) {
    if (!is_valid_utf8(key)) return false;
    if (auto text = std::get_if<std::string>(&value); text && !is_valid_utf8(*text)) return false;
    if (auto secret = std::get_if<const SecretBuffer*>(&value); secret && !is_valid_utf8((*secret)->view())) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Every command starts with "op" and "v"; a later set with either key replaces it, because
// insert_or_assign is used.
ClientCommand::ClientCommand(std::string op) {
  members_.insert_or_assign("op", std::move(op));
  members_.insert_or_assign("v", std::uint64_t{1});
}

ClientCommand& ClientCommand::set(const std::string& key, bool value) {
  members_.insert_or_assign(key, value);
  return *this;
}

ClientCommand& ClientCommand::set(const std::string& key, std::uint64_t value) {
  members_.insert_or_assign(key, value);
  return *this;
}

ClientCommand& ClientCommand::set(const std::string& key, std::string text) {
  members_.insert_or_assign(key, std::move(text));
  return *this;
}

// An empty optional is stored as JSON null; the key is kept, not left out.
ClientCommand& ClientCommand::set(const std::string& key, std::optional<std::uint64_t> value) {
  if (value) return set(key, *value);
  members_.insert_or_assign(key, nullptr);
  return *this;
}

ClientCommand& ClientCommand::set_secret(const std::string& key, const SecretBuffer& secret) {
  // Only the address is stored, and client_command_line reads the secret through it.
  members_.insert_or_assign(key, &secret);
  return *this;
}

Result<SecretBuffer> client_command_line(const ClientCommand& command) {
  if (!texts_are_utf8(command)) return fail(std::string(INVALID_CLIENT_COMMAND_TEXT));
  std::size_t size = 0;
  // The first pass only counts, so the reserve below fits the whole line before the second pass
  // writes it.
  walk_command(command, [&](std::string_view piece) { size += piece.size(); });
  SecretBuffer line;
  line.reserve(size);
  walk_command(command, [&](std::string_view piece) { line.append(piece); });
  return line;
}

Result<void> send_client_command(platform::PipeWriter& input, const ClientCommand& command,
                                 std::chrono::milliseconds deadline) {
  auto line = client_command_line(command);
  if (!line) return std::move(line).take_error();
  // Any failed write gives the same not-responding text, whatever the cause.
  if (!input.write_all(line->view(), deadline)) return fail(std::string(CLIENT_NOT_RESPONDING_TEXT));
  return {};
}

}  // namespace valmorin
