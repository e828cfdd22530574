/*
 * Keeps one launcher per user on an abstract Unix socket. claim_single_instance tries to bind the
 * name. The winner gets a SingleInstanceService, whose epoll descriptor watches the listener, a
 * timerfd and every accepted peer. A loser connects, sends its message, shuts its write side and
 * waits for the holder to close. The holder calls take_second_starts whenever watch_fd is
 * readable; release and reclaim drop and retake the name between those calls.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

// Cap on one message, on both sides: a sender past it is dropped by the holder, and a later start
// stops reading past it.
constexpr std::size_t MESSAGE_LIMIT = 1 << 20;
// With the pause below, a start retries for about 200 × 10 ms = 2 s, plus the time each connect
// takes, before it gives up.
constexpr int CLAIM_ATTEMPTS = 200;
constexpr auto CLAIM_RETRY_PAUSE = std::chrono::milliseconds(10);
// A later start waits this long for the holder to take its message.
constexpr timeval HANDOVER_TIMEOUT{2, 0};

UniqueFd new_socket() { return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

struct AbstractAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// The kernel takes exactly `length` bytes of sun_path as the name: a leading NUL, then the name,
// with no terminator. The +1 in the size check leaves room for that NUL.
Result<AbstractAddress> abstract_address(const std::string& name) {
  AbstractAddress result;
  if (name.size() + 1 > sizeof result.address.sun_path) return fail(os_error_text(ENAMETOOLONG));
  result.address.sun_family = AF_UNIX;
  result.address.sun_path[0] = '\0';  // the abstract namespace: no file, freed with its holder
  std::memcpy(result.address.sun_path + 1, name.data(), name.size());
  // For "app" the length is offsetof(sun_path) + 1 + 3: the family field, the NUL and three name
  // bytes.
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return result;
}

// A socket bound to the name and listening, or the errno of the step that
// failed (EADDRINUSE while another process holds the name).
UniqueFd bind_listener(const AbstractAddress& address, int& error) {
  // The socket is created blocking, so that listen and the checks below behave as usual; it is
  // made non-blocking only once it listens.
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

// SO_PEERCRED gives the credentials of the process at the other end as of connect. Failing to read
// them counts as a stranger.
bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE that would end
    // the process. The loop resends what a partial send left.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything until the peer shuts its side, within the time-out and the
// limit. Only a later start waits so, for the holder.
std::optional<std::string> receive_all(int fd) {
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &HANDOVER_TIMEOUT, sizeof HANDOVER_TIMEOUT);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return bytes;
    // A read error, including the SO_RCVTIMEO time-out, and an overflow of the limit give no
    // message at all.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > MESSAGE_LIMIT) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

enum class HandOver { taken, stranger, not_listening };

// The connect blocks, unlike the holder's accept. Each outcome steers the claim loop: taken ends
// it, stranger ends it without the service, and not_listening makes it retry.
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

// The friend that can reach the private constructor and serve, so that a service exists only once
// its listener is being watched.
struct SingleInstanceAccess {
  static Result<SingleInstanceService> serving(HandOverLimits limits, UniqueFd listener) {
    SingleInstanceService service(limits);
    if (auto served = service.serve(std::move(listener)); !served) return std::move(served).take_error();
    return service;
  }
};

namespace {

// The three outcomes of a non-blocking read: more_to_come when the socket would block, whole when
// the peer shut its side, and failed on any other error or on too many bytes.
enum class Received { more_to_come, whole, failed };

// What a waiting start has sent so far, without waiting for more.
Received receive_available(int fd, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return Received::whole;  // it shut its side: the message is complete
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Received::more_to_come : Received::failed;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > MESSAGE_LIMIT) return Received::failed;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

bool watch_readable(int poller, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

// Every step is checked before any member is set, so on failure the service keeps its old state
// and the listener closes as it leaves scope. The epoll registrations are level-triggered, so
// watch_fd stays readable while anything is pending.
Result<void> SingleInstanceService::serve(UniqueFd listener) {
  UniqueFd poller(::epoll_create1(EPOLL_CLOEXEC));
  if (!poller) return fail(os_error_text(errno));
  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer) return fail(os_error_text(errno));
  if (!watch_readable(poller.get(), listener.get()) || !watch_readable(poller.get(), timer.get())) {
    return fail(os_error_text(errno));
  }
  listener_ = std::move(listener);
  timer_ = std::move(timer);
  poller_ = std::move(poller);
  return {};
}

// Clearing waiting_ closes each peer, which ends the receive_all its start blocks in. Resetting
// listener_ frees the abstract name.
void SingleInstanceService::release() {
  waiting_.clear();
  poller_.reset();
  timer_.reset();
  listener_.reset();
}

Result<void> SingleInstanceService::reclaim(const std::string& name) {
  if (listener_) return {};
  auto address = abstract_address(name);
  if (!address) return std::move(address).take_error();
  int error = 0;
  UniqueFd listener = bind_listener(*address, error);
  if (!listener) return fail(os_error_text(error));
  return serve(std::move(listener));
}

// The listener is non-blocking, so accept4 fails with EAGAIN once the backlog is empty, and the
// loop ends there.
void SingleInstanceService::accept_waiting() {
  for (;;) {
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left (or none can be taken now)
    }
    if (!peer_is_this_user(peer.get())) continue;  // closed unread
    // Starts are appended in arrival order, so the front is the oldest. The max keeps at least one
    // place even when limits_.waiting is 0.
    if (waiting_.size() >= std::max<std::size_t>(limits_.waiting, 1)) waiting_.erase(waiting_.begin());
    if (!watch_readable(poller_.get(), peer.get())) continue;
    waiting_.push_back(WaitingStart{std::move(peer), {}, std::chrono::steady_clock::now() + limits_.silence});
  }
}

// Erasing an entry destroys its UniqueFd, which closes the socket; that close is what the later
// start waits for before it ends.
void SingleInstanceService::read_waiting(std::vector<std::string>& taken) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(waiting_, [&](WaitingStart& start) {
    switch (receive_available(start.peer.get(), start.bytes)) {
      case Received::whole:
        taken.push_back(std::move(start.bytes));
        return true;  // closed: its start may end now
      case Received::failed:
        return true;
      case Received::more_to_come:
        return now >= start.deadline;
    }
    return true;
  });
}

void SingleInstanceService::arm_timer() {
  std::uint64_t expirations = 0;
  (void)!::read(timer_.get(), &expirations, sizeof expirations);  // clears a fired timer
  itimerspec when{};  // all zero: disarmed
  if (!waiting_.empty()) {
    auto first = waiting_.front().deadline;
    for (const WaitingStart& start : waiting_) first = std::min(first, start.deadline);
    const auto left = std::max<std::chrono::nanoseconds>(first - std::chrono::steady_clock::now(),
                                                         std::chrono::nanoseconds(1));
    when.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  }
  ::timerfd_settime(timer_.get(), 0, &when, nullptr);
}

// Accepting first lets starts that just connected be read in the same pass. Arming last aims the
// timer at the deadlines still left. After release() the result is empty.
std::vector<std::string> SingleInstanceService::take_second_starts() {
  std::vector<std::string> taken;
  if (!listener_) return taken;
  accept_waiting();
  read_waiting(taken);
  arm_timer();
  return taken;
}

// The uid keeps each user's name apart: "app" for uid 1000 gives "app.single-instance.1000".
std::string single_instance_name(std::string_view identifier) {
  return std::string(identifier) + ".single-instance." + std::to_string(::getuid());
}

Result<InstanceClaim> claim_single_instance(const std::string& name, std::string_view message,
                                            HandOverLimits limits) {
  auto address = abstract_address(name);
  if (!address) return std::move(address).take_error();
  // Only EADDRINUSE leads to a hand-over. not_listening means the holder is between bind and
  // listen, or is ending, so after the pause the next bind may win.
  for (int attempt = 0; attempt < CLAIM_ATTEMPTS; ++attempt) {
    int error = 0;
    if (UniqueFd listener = bind_listener(*address, error)) {
      auto service = SingleInstanceAccess::serving(limits, std::move(listener));
      if (!service) return std::move(service).take_error();
      InstanceClaim claim;
      claim.service.emplace(std::move(*service));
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
