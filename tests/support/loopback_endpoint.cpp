#include "support/loopback_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace valmorin::test {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool readable(int fd, std::chrono::milliseconds wait) {
  pollfd waiting{fd, POLLIN, 0};
  // True only when data or a connection arrives within wait; a timeout or an error gives false.
  return ::poll(&waiting, 1, static_cast<int>(wait.count())) > 0;
}

// Opens connections until one is left hanging: the accept queue is then full.
std::vector<int> fill_accept_queue(int port) {
  std::vector<int> fillers;
  const sockaddr_in address = loopback(port);
  // Each nonblocking connect either completes and joins the queue, or stays pending; a pending one
  // that is still not writable after 200 ms is taken as hanging.
  for (int attempt = 0; attempt < 64; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    fillers.push_back(fd);
    // The connect completed, so the queue still had room; try another.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) continue;
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, 200) == 0) return fillers;
  }
  ADD_FAILURE() << "the accept queue of port " << port << " never filled";
  return fillers;
}

}  // namespace

LoopbackEndpoint::LoopbackEndpoint(Answer answer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  sockaddr_in address = loopback(0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot bind a loopback socket: errno " << errno;
    return;
  }
  socklen_t size = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The socket is bound but never listens, so the kernel refuses connects to it.
  if (answer == Answer::refuses) return;
  // A backlog of 0 keeps the queue as short as the system allows, so few filler connections are
  // needed to fill it.
  if (::listen(fd_, answer == Answer::silent ? 0 : 16) != 0) ADD_FAILURE() << "listen failed: errno " << errno;
  if (answer == Answer::silent) fillers_ = fill_accept_queue(port_);
}

LoopbackEndpoint::~LoopbackEndpoint() {
  for (int fd : fillers_) ::close(fd);
  if (fd_ >= 0) ::close(fd_);
}

std::string LoopbackEndpoint::endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

LoopbackEndpoint::Visit LoopbackEndpoint::next_visit(std::chrono::milliseconds wait) {
  Visit visit;
  if (!readable(fd_, wait)) return visit;
  int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return visit;
  visit.connected = true;
  char buffer[256];
  // Each read waits up to wait again, so a peer that keeps sending can hold the call much longer
  // than one wait.
  while (readable(connection, wait)) {
    ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n <= 0) {
      // A count of zero means the peer closed; an error ends the visit without setting closed.
      visit.closed = n == 0;
      break;
    }
    visit.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(connection);
  return visit;
}

}  // namespace valmorin::test
