#pragma once
// Binding an HTTP server to the loopback interface for many parallel clients.
#include <cstdint>

namespace httplib {
class Server;
}

namespace valmorin::publish {

// Binds the server to 127.0.0.1 (port 0: any free port) and gives the port,
// or -1; call before it listens. The library's defaults starve a client with
// parallel connections (the launcher opens twelve): a listen backlog of 5
// overflows, and the kernel's dropped handshakes cost a second or more of
// retransmission each; and a pool of 8 threads, each held by one kept-alive
// connection for up to 5 s, leaves further connections waiting that long.
// Both are widened here. A port that any listener holds is refused, even one
// of another server of ours.
int bind_loopback(httplib::Server& server, std::uint16_t port);

}  // namespace valmorin::publish
