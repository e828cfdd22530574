#pragma once
// A TCP endpoint on 127.0.0.1 that accepts, refuses, or never answers.
#include <chrono>
#include <string>
#include <vector>

namespace valmorin::test {

class LoopbackEndpoint {
 public:
  enum class Answer {
    accepts,  // listening
    refuses,  // bound but not listening: a connect is refused at once
    silent,   // listening with its queue filled and never accepting: a connect hangs
  };

  explicit LoopbackEndpoint(Answer answer);
  ~LoopbackEndpoint();
  LoopbackEndpoint(const LoopbackEndpoint&) = delete;
  LoopbackEndpoint& operator=(const LoopbackEndpoint&) = delete;

  // "127.0.0.1:<port>"
  std::string endpoint() const;

  struct Visit {
    bool connected = false;  // a connection arrived
    bool closed = false;     // the peer closed it
    std::string bytes;       // what the peer sent before
  };
  // Waits up to `wait` for a connection of an accepting endpoint and reads it
  // to its end (or up to `wait` again).
  Visit next_visit(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;  // the connections that fill a silent endpoint's queue
};

}  // namespace valmorin::test
