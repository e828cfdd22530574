#pragma once
// Binding an HTTP server to the loopback interface for many parallel clients.
#include <cstdint>

namespace httplib {
class Server;
}

namespace valmorin::publish {

// Binds the server to 127.0.0.1 (port 0: any free port) and gives the port,
// or -1. The library listens with a backlog of 5, so a burst of parallel
// connections (the launcher opens twelve) overflows it and the kernel drops
// handshakes, each costing the client a second or more of retransmission;
// the backlog is widened here.
int bind_loopback(httplib::Server& server, std::uint16_t port);

}  // namespace valmorin::publish
