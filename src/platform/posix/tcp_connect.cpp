/*
 * Checks that a numeric TCP endpoint accepts connections. The text is parsed into an IPv4 or
 * bracketed IPv6 address, and a non-blocking connect is started. poll then waits for it within the
 * time-out, and SO_ERROR gives the result. The socket closes when its UniqueFd leaves scope.
 */
#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// At most five digits. from_chars cannot overflow an unsigned here, and the range check then
// rejects values such as 99999.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<SocketAddress> parse_socket_address(std::string_view endpoint) {
  // rfind takes the last colon, so in "[2001:db8::1]:80" the colons inside the brackets stay in
  // the host.
  std::size_t colon = endpoint.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = parse_port(endpoint.substr(colon + 1));
  if (!port) return std::nullopt;
  std::string_view host = endpoint.substr(0, colon);
  SocketAddress address;
  // Only a bracketed host is read as IPv6. An unbracketed "::1" goes to the IPv4 parse and fails
  // there.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string literal(host.substr(1, host.size() - 2));
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr) != 1) return std::nullopt;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(*port);
    address.length = sizeof(sockaddr_in6);
    return address;
  }
  // inet_pton takes only the dotted quad of four decimal numbers.
  std::string literal(host);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  if (::inet_pton(AF_INET, literal.c_str(), &v4->sin_addr) != 1) return std::nullopt;
  v4->sin_family = AF_INET;
  v4->sin_port = htons(*port);
  address.length = sizeof(sockaddr_in);
  return address;
}

// Waits for the pending connect; EINTR does not restart the full time-out.
Result<void> await_connection(int fd, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  for (;;) {
    // Each pass recomputes the time left to the fixed deadline. ceil rounds 0.4 ms up to 1 ms, so
    // poll does not busy-loop on a zero time-out just before the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd waiting{fd, POLLOUT, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready > 0) break;
    if (ready == 0) return fail(os_error_text(ETIMEDOUT));
    if (errno != EINTR) return fail(os_error_text(errno));
  }
  // Once poll reports the socket writable, the connect has ended; SO_ERROR holds its errno, or 0
  // on success.
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) return fail(os_error_text(errno));
  if (pending != 0) return fail(os_error_text(pending));
  return {};
}

}  // namespace

Result<void> connect_and_close(std::string_view endpoint, std::chrono::milliseconds timeout) {
  auto address = parse_socket_address(endpoint);
  if (!address) return fail("adresse de socket invalide : " + std::string(endpoint));
  UniqueFd socket(::socket(address->storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return fail(os_error_text(errno));
  // A non-blocking connect can still finish at once, typically on a local address. Otherwise
  // EINPROGRESS means it is pending.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address->storage), address->length) == 0) return {};
  if (errno != EINPROGRESS) return fail(os_error_text(errno));
  return await_connection(socket.get(), timeout);
}

}  // namespace valmorin::platform
