/*
 * Opens a client connection to a named abstract Unix socket and never writes on it.
 * closed_by_other_side checks, without blocking, whether the listener has hung up.
 */
#include "support/silent_peer.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>

namespace valmorin::test {

platform::UniqueFd silent_peer(const std::string& name) {
  platform::UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  // The +1 leaves room for the leading NUL that makes the name abstract.
  if (!peer || name.size() + 1 > sizeof address.sun_path) return platform::UniqueFd();
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] stays NUL: abstract
  // The length counts the leading NUL and the name but no trailing NUL, because abstract names
  // match over the given length; a 5-byte name gives offsetof(sun_path) + 6.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return platform::UniqueFd();
  return peer;
}

bool closed_by_other_side(const platform::UniqueFd& peer) {
  char byte = 0;
  // 0 means an orderly close; a waiting byte, no data yet, or an error all give false.
  return ::recv(peer.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

}  // namespace valmorin::test
