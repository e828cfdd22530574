#pragma once
// A content server on 127.0.0.1 that answers every GET with a given start and
// then goes on sending, as a hostile or broken service may: after a body with
// no length, inside a chunked body, inside a declared length far larger than
// what it sends, in the trailer after a chunked body, or in the head. It keeps count of what it sent after the start, and
// stops by itself after `cap` such bytes, so a client that never stops cannot
// hang a test: a connection the client closed before that is the proof that it
// stopped reading.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace valmorin::test {

// What may leave a server after the client's last read: both socket buffers
// at their largest and the client's own buffers.
std::size_t socket_in_flight_room();

class EndlessBodyServer {
 public:
  enum class Framing {
    until_close,    // no length: the body ends when the connection does
    chunked,        // Transfer-Encoding: chunked, never a last chunk
    lying_length,   // Content-Length: 100 GB
    chunked_trailers,  // `start` as a chunk, the last chunk, then `tail` as trailer lines
    endless_head,      // a status line, then `tail` as head lines: no body ever
    raw,               // `start` is the whole answer's beginning, as it is sent
  };

  // Each answer sends `start`, then `tail` over and over (an empty one: nothing).
  EndlessBodyServer(Framing framing, std::string start, std::string tail, std::size_t cap);
  ~EndlessBodyServer();
  EndlessBodyServer(const EndlessBodyServer&) = delete;
  EndlessBodyServer& operator=(const EndlessBodyServer&) = delete;

  // "http://127.0.0.1:<port>/content.gz"
  std::string url() const;

  struct Answer {
    std::size_t sent_after_start = 0;  // bytes of the tail that left before the end
    bool closed_by_client = false;     // the client closed before the cap was reached
  };
  // One per connection that was answered, in order; waits until every
  // connection accepted so far has ended.
  std::vector<Answer> answers();

 private:
  void serve();
  Answer answer(int connection);

  Framing framing_;
  std::string start_;
  std::string tail_;
  std::size_t cap_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable answered_;
  std::vector<Answer> answers_;
  std::size_t accepted_ = 0;
  std::thread thread_;
};

}  // namespace valmorin::test
