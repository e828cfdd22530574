#include "loopback_listener.h"

#include <httplib.h>
#include <sys/socket.h>

namespace valmorin::publish {

namespace {

constexpr std::size_t SERVER_THREADS = 64;
constexpr int LISTEN_BACKLOG = 128;

// The library's default options set SO_REUSEPORT, with which a second server
// binds the same port and the kernel splits the connections between the two:
// a launcher would read one release's list and another's contents. The
// address alone may be reused, so a restart does not wait out TIME_WAIT.
void reuse_address_only(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

int bind_loopback(httplib::Server& server, std::uint16_t port) {
  // The library takes ownership of the queue it is handed.
  server.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
  // An answer leaves in two writes, head then body; with Nagle's rule the body
  // waits for the client's delayed acknowledgement (40 ms) on every reused
  // connection, which caps a client at about 25 small files a second per
  // connection. Accepted sockets take the option from the listening one.
  server.set_tcp_nodelay(true);
  // The library hands its listening socket to the options hook before binding it.
  socket_t listening = INVALID_SOCKET;
  server.set_socket_options([&listening](socket_t sock) {
    reuse_address_only(sock);
    listening = sock;
  });
  const char* loopback = "127.0.0.1";
  int bound = port == 0 ? server.bind_to_any_port(loopback) : (server.bind_to_port(loopback, port) ? port : -1);
  if (bound > 0 && listening != INVALID_SOCKET) ::listen(listening, LISTEN_BACKLOG);
  server.set_socket_options(reuse_address_only);
  return bound;
}

}  // namespace valmorin::publish
