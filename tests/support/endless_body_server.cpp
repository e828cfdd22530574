/*
 * A loopback HTTP server for tests. Its thread accepts one connection at a time, reads the request
 * head, and sends a response head chosen by the framing, then start_. It then repeats the tail
 * until cap_ bytes have gone out after the start, or until the peer closes or stops reading. Each
 * connection's outcome is kept as an Answer, and answers() waits until every accepted connection
 * has one. socket_in_flight_room estimates how many bytes the kernel's socket buffers can hold.
 */
#include "support/endless_body_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace valmorin::test {

namespace {

constexpr int WAIT_MS = 30'000;  // a bound for a stuck peer, not a timing
constexpr std::size_t PIECE = 64 * 1024;

// False on time-out or poll error alike.
bool wait_for(int fd, short events, int milliseconds) {
  pollfd waiting{fd, events, 0};
  return ::poll(&waiting, 1, milliseconds) > 0;
}

// Reads until the blank line that ends the headers and ignores any body. It gives false on
// time-out, end of file or error, and then nothing is sent.
bool read_request(int connection) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!wait_for(connection, POLLIN, WAIT_MS)) return false;
    const ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

enum class Sent { all, closed_by_peer, stuck };

Sent send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(connection, POLLOUT, WAIT_MS)) return Sent::stuck;
    // MSG_NOSIGNAL makes a closed peer give an error instead of a SIGPIPE that would end the test
    // process.
    const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // EINTR and EAGAIN are retried after another poll.
      if (errno == EINTR || errno == EAGAIN) continue;
      return Sent::closed_by_peer;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Sent::all;
}

std::string chunk(std::string_view data) {
  char size[32];
  // Chunk sizes are hexadecimal; a 65536-byte chunk starts with "10000\r\n".
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// These files hold three numbers: the least, default and largest buffer sizes. 8 MiB is used when
// the file cannot be read.
std::size_t largest_buffer(const char* file) {
  std::ifstream in(file);
  std::size_t least = 0, usual = 0, most = 0;
  in >> least >> usual >> most;
  return most > 0 ? most : 8 * 1024 * 1024;
}

}  // namespace

std::size_t socket_in_flight_room() {
  // The largest receive buffer plus the largest send buffer plus 1 MiB of margin: bytes that can
  // sit in transit without the reader taking any.
  return largest_buffer("/proc/sys/net/ipv4/tcp_rmem") + largest_buffer("/proc/sys/net/ipv4/tcp_wmem") +
         1024 * 1024;
}

EndlessBodyServer::EndlessBodyServer(Framing framing, std::string start, std::string tail, std::size_t cap)
    : framing_(framing), start_(std::move(start)), tail_(std::move(tail)), cap_(cap) {
  while (!tail_.empty() && tail_.size() < PIECE) tail_ += tail_;
  // The zeroed address leaves the port at 0, so the kernel picks a free one, which getsockname
  // reads back.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    ADD_FAILURE() << "cannot listen on loopback: errno " << errno;
    // On failure no serving thread is started.
    return;
  }
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts last, once the listener and port are ready.
  thread_ = std::thread([this] { serve(); });
}

EndlessBodyServer::~EndlessBodyServer() {
  // serve() sees stopping_ within 100 ms while idle, but a connection being answered can hold it
  // for up to WAIT_MS.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string EndlessBodyServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/content.gz"; }

std::vector<EndlessBodyServer::Answer> EndlessBodyServer::answers() {
  std::unique_lock lock(mutex_);
  // Waits up to WAIT_MS for answers to catch up with accepted connections, then returns whatever
  // is there.
  answered_.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [&] { return answers_.size() == accepted_; });
  return answers_;
}

void EndlessBodyServer::serve() {
  while (!stopping_) {
    if (!wait_for(listener_, POLLIN, 100)) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // accepted_ is counted before answering, so answers() also waits for a connection still in
      // progress.
      ++accepted_;
    }
    const Answer done = answer(connection);
    ::close(connection);
    std::lock_guard lock(mutex_);
    answers_.push_back(done);
    answered_.notify_all();
  }
}

EndlessBodyServer::Answer EndlessBodyServer::answer(int connection) {
  Answer result;
  if (!read_request(connection)) return result;
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
  std::string start = start_;
  switch (framing_) {
    case Framing::until_close:
      head += "Connection: close\r\n";
      break;
    case Framing::chunked:
      head += "Transfer-Encoding: chunked\r\n";
      break;
    case Framing::lying_length:
      // A Content-Length far larger than what is sent, so the body never ends by length.
      head += "Content-Length: 107374182400\r\n";
      break;
    case Framing::chunked_trailers:
      head += "Transfer-Encoding: chunked\r\nTrailer: X-Padding\r\n";
      // The start goes in one chunk, then the zero-size last chunk, so the repeated tail arrives
      // where trailers are read.
      start = (start.empty() ? "" : chunk(start)) + "0\r\n";
      break;
    // No blank line follows, so start and tail keep extending the header section.
    case Framing::endless_head:
      break;
    case Framing::raw:
      head.clear();
      break;
  }
  if (framing_ != Framing::endless_head && framing_ != Framing::raw) head += "\r\n";
  const bool chunked = framing_ == Framing::chunked;
  // With chunked framing, the start is sent as a single chunk.
  if (send_all(connection, head + (chunked ? chunk(start) : start)) != Sent::all) return result;
  const std::string piece = chunked ? chunk(tail_) : tail_;
  // cap_ is checked before each piece, so up to one piece more can go out; with a cap of 100 KiB
  // and 98304-byte pieces, 196608 bytes are sent.
  while (!piece.empty() && result.sent_after_start < cap_) {
    const Sent sent = send_all(connection, piece);
    // A stuck peer ends the sending without setting closed_by_client.
    if (sent == Sent::closed_by_peer) result.closed_by_client = true;
    if (sent != Sent::all) break;
    result.sent_after_start += piece.size();
  }
  return result;
}

}  // namespace valmorin::test
