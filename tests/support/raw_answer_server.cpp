/*
 * Runs a loopback HTTP/1.1 listener for tests. The constructor binds a port chosen by the kernel
 * and starts one accepting thread, which starts a thread for each connection to run serve. Tests
 * register answers by path under mutex_, which also guards the record of paths asked for. serve
 * reads each request head, records its path, copies the route under the lock, and sends either the
 * stored bytes as they are or a framed 200 or 404. Every thread checks stopping_ at least every
 * STEP_MS, so the destructor sets it, joins the accepting thread before the connection threads,
 * and only then closes the listener.
 */
#include "support/raw_answer_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace valmorin::test {

namespace {

// Each wait for data lasts at most this long, so a waiting thread notices stopping_ within about
// 100 ms of the destructor setting it.
constexpr int STEP_MS = 100;          // how often a waiting thread looks whether the server ends
constexpr int PEER_LIMIT_MS = 30'000;  // a bound for a stuck peer, not a timing

// True only when poll reports an event before the time runs out. A time-out (0) and a poll error
// (-1) both give false, while POLLHUP or POLLERR count as readable.
bool readable(int fd, int milliseconds) {
  pollfd waiting{fd, POLLIN, 0};
  return ::poll(&waiting, 1, milliseconds) > 0;
}

// Resumes after a partial send by dropping the prefix already sent. It gives up without a report
// when the peer takes nothing for PEER_LIMIT_MS or send fails with anything but EINTR or EAGAIN.
void send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd waiting{connection, POLLOUT, 0};
    if (::poll(&waiting, 1, PEER_LIMIT_MS) <= 0) return;
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error rather than a SIGPIPE that
    // would end the whole test program.
    const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Example: well_formed(404, "Not Found", "", true) gives the status line, Content-Length: 0,
// Connection: close, a blank line and no body. Content-Length is what tells a kept-alive client
// where the answer ends.
std::string well_formed(int status, std::string_view reason, std::string_view body, bool closes) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         (closes ? "Connection: close\r\n" : "") + "\r\n" + std::string(body);
}

}  // namespace

RawAnswerServer::RawAnswerServer(Connections connections) : connections_(connections) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port left at 0 lets the kernel pick a free one, which getsockname reads back below.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0) {
    // Construction goes on after this failure, with port_ left at 0 and no accepting thread
    // started.
    ADD_FAILURE() << "cannot listen on loopback: errno " << errno;
    return;
  }
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set, since accept_loop reads listener_.
  accepting_ = std::thread([this] { accept_loop(); });
}

RawAnswerServer::~RawAnswerServer() {
  // The accepting thread must be joined before connection_threads_ is walked, because it is the
  // only thread that appends to that vector.
  stopping_ = true;
  if (accepting_.joinable()) accepting_.join();
  for (auto& thread : connection_threads_) thread.join();
  if (listener_ >= 0) ::close(listener_);
}

std::string RawAnswerServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Replaces any earlier route for the same path. serve copies the route under the lock, so a change
// applies from the next request on.
void RawAnswerServer::answer(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{false, std::move(body)};
}

void RawAnswerServer::answer_raw(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  routes_[path] = Route{true, std::move(bytes)};
}

// Returns a copy taken under the lock, because connection threads append to paths_ while tests
// read it.
std::vector<std::string> RawAnswerServer::paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

void RawAnswerServer::accept_loop() {
  while (!stopping_) {
    // accept runs only once the listener is readable, so this thread never sits in accept after a
    // stop.
    if (!readable(listener_, STEP_MS)) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is skipped and the loop goes on.
    if (connection < 0) continue;
    connection_threads_.emplace_back([this, connection] {
      serve(connection);
      ::close(connection);
    });
  }
}

// Buffers bytes until received holds a full head ending in "\r\n\r\n", then answers it. On a
// kept-alive connection it loops for the next request. idle_ms counts only waits without data and
// resets on each read, so only a peer silent for PEER_LIMIT_MS ends the connection this way.
void RawAnswerServer::serve(int connection) {
  std::string received;
  int idle_ms = 0;
  while (!stopping_ && idle_ms < PEER_LIMIT_MS) {
    const std::size_t head_end = received.find("\r\n\r\n");
    if (head_end == std::string::npos) {
      if (!readable(connection, STEP_MS)) {
        idle_ms += STEP_MS;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      // 0 is the peer closing and a negative value is a read error; both end the connection, and
      // the thread then closes it.
      if (n <= 0) return;
      received.append(buffer, static_cast<std::size_t>(n));
      idle_ms = 0;
      continue;
    }
    // "GET <path> HTTP/1.1": the requests here carry no body.
    const std::string request_line = received.substr(0, received.find("\r\n"));
    // Only this head is removed, so bytes of a next request already received stay for the next
    // turn of the loop.
    received.erase(0, head_end + 4);
    const std::size_t path_start = request_line.find(' ') + 1;
    // Example: "GET /manifest.json HTTP/1.1" gives path_start 4 and the path "/manifest.json", up
    // to the next space; a query string stays part of the path.
    const std::string path = request_line.substr(path_start, request_line.find(' ', path_start) - path_start);
    Route route;
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      // Every request is recorded, including those that get a 404.
      paths_.push_back(path);
      if (auto found = routes_.find(path); found != routes_.end()) {
        route = found->second;
        known = true;
      }
    }
    const bool closes = connections_ == Connections::closed;
    // A raw answer always ends the connection, whatever connections_ says, so the client sees its
    // bytes followed by the close.
    if (route.raw) {
      send_all(connection, route.bytes);
      return;
    }
    send_all(connection, known ? well_formed(200, "OK", route.bytes, closes) : well_formed(404, "Not Found", "", closes));
    if (closes) return;
  }
}

}  // namespace valmorin::test
