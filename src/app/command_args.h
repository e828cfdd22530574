#pragma once
// Taking a command's arguments from the page's argument object. A missing or
// ill-typed argument gives the shell's error text, which names the command
// and the key; the command's body does not run then.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/result.h"
#include "common/secret_buffer.h"
#include "common/wiping_json.h"
#include "shell/call_reply.h"

namespace valmorin {

class CommandArgs {
 public:
  CommandArgs(std::string_view command, WipingJson& args) : command_(command), args_(args) {}

  // Texts are views into the argument object, which outlives the command's
  // body. No secret is read this way.
  Result<std::string_view> text(std::string_view key) const;
  // A secret (a password) leaves the argument object: it moves into a wiping
  // buffer of its own and its bytes there are wiped at once, also when
  // another argument then ends the call.
  Result<SecretBuffer> secret_text(std::string_view key);
  Result<std::optional<SecretBuffer>> secret_text_or_null(std::string_view key);
  Result<std::uint8_t> u8(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<std::optional<std::uint64_t>> u64_or_null(std::string_view key) const;

 private:
  const WipingJson* find(std::string_view key) const;
  WipingJson* find(std::string_view key);
  Error missing(std::string_view key) const;
  Error ill_typed(std::string_view key, std::string_view expected) const;
  Result<std::uint64_t> unsigned_at_most(std::string_view key, std::uint64_t max, std::string_view expected) const;

  std::string_view command_;
  WipingJson& args_;
};

// The values of every result, or none after the first failure, in the order
// given, has been answered as the call's rejection.
template <class... T>
std::optional<std::tuple<T...>> take_args(const CallReply& reply, Result<T>... results) {
  std::optional<std::string> first_error;
  auto note = [&](const auto& result) {
    if (!result && !first_error) first_error = result.error();
  };
  (note(results), ...);
  if (first_error) {
    reply.reject(*first_error);
    return std::nullopt;
  }
  return std::tuple<T...>(std::move(*results)...);
}

}  // namespace valmorin
