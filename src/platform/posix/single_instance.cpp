#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

constexpr std::size_t MESSAGE_LIMIT = 1 << 20;
constexpr int CLAIM_ATTEMPTS = 200;
constexpr auto CLAIM_RETRY_PAUSE = std::chrono::milliseconds(10);
// A start hands over quickly; a peer that does not is dropped after this.
constexpr timeval HANDOVER_TIMEOUT{2, 0};

UniqueFd new_socket() { return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

Result<AbstractAddress> abstract_address(const std::string& name) {
  AbstractAddress result;
  if (name.size() + 1 > sizeof result.address.sun_path) return fail(os_error_text(ENAMETOOLONG));
  result.address.sun_family = AF_UNIX;
  result.address.sun_path[0] = '\0';  // the abstract namespace: no file, freed with its holder
  std::memcpy(result.address.sun_path + 1, name.data(), name.size());
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return result;
}

// A socket bound to the name and listening, or the errno of the step that
// failed (EADDRINUSE while another process holds the name).
UniqueFd bind_listener(const AbstractAddress& address, int& error) {
  UniqueFd listener = new_socket();
  if (listener.get() < 0 ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0) {
    error = errno;
    return UniqueFd();
  }
  // Taking a start must never block the event loop, even if it vanished.
  ::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK);
  return listener;
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything until the peer shuts its side, within the time-out and the limit.
std::optional<std::string> receive_all(int fd) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &HANDOVER_TIMEOUT, sizeof HANDOVER_TIMEOUT);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return bytes;
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > MESSAGE_LIMIT) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

enum class HandOver { taken, stranger, not_listening };

Result<HandOver> hand_over(const AbstractAddress& address, std::string_view message) {
  UniqueFd peer = new_socket();
  if (peer.get() < 0) return fail(os_error_text(errno));
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
    // Bound but not yet listening, or its holder is ending: try again.
    if (errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR) return HandOver::not_listening;
    return fail(os_error_text(errno));
  }
  if (!peer_is_this_user(peer.get())) return HandOver::stranger;
  if (send_all(peer.get(), message)) {
    ::shutdown(peer.get(), SHUT_WR);
    // The holder closes once it has read the message; wait for that, so the
    // start is not lost when this process ends at once.
    (void)receive_all(peer.get());
  }
  return HandOver::taken;
}

}  // namespace

struct SingleInstanceAccess {
  static SingleInstanceService make(UniqueFd fd) { return SingleInstanceService(std::move(fd)); }
};

void SingleInstanceService::release() { fd_.reset(); }

Result<void> SingleInstanceService::reclaim(const std::string& name) {
  if (fd_) return {};
  auto address = abstract_address(name);
  if (!address) return std::move(address).take_error();
  int error = 0;
  UniqueFd listener = bind_listener(*address, error);
  if (!listener) return fail(os_error_text(error));
  fd_ = std::move(listener);
  return {};
}

std::optional<std::string> SingleInstanceService::take_second_start() {
  if (!fd_) return std::nullopt;
  UniqueFd peer(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (peer.get() < 0 || !peer_is_this_user(peer.get())) return std::nullopt;
  return receive_all(peer.get());
}

std::string single_instance_name(std::string_view identifier) {
  return std::string(identifier) + ".single-instance." + std::to_string(::getuid());
}

Result<InstanceClaim> claim_single_instance(const std::string& name, std::string_view message) {
  auto address = abstract_address(name);
  if (!address) return std::move(address).take_error();
  for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
    int error = 0;
    if (UniqueFd listener = bind_listener(*address, error)) {
      InstanceClaim claim;
      claim.service.emplace(SingleInstanceAccess::make(std::move(listener)));
      return claim;
    }
    if (error != EADDRINUSE) return fail(os_error_text(error));
    auto handed = hand_over(*address, message);
    if (!handed) return std::move(handed).take_error();
    if (*handed == HandOver::taken) return InstanceClaim{std::nullopt, true};
    if (*handed == HandOver::stranger) return InstanceClaim{};
    std::this_thread::sleep_for(CLAIM_RETRY_PAUSE);
  }
  return fail("le service d’instance unique ne répond pas");
}

}  // namespace valmorin::platform
