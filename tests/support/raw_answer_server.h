#pragma once
// An HTTP/1.1 service on 127.0.0.1 that can answer a path with any bytes at
// all, as a broken or hostile service may: a head that libcurl cannot read,
// or one that never ends. Good answers either close their connection or keep
// it for the next request, so a broken answer can follow a good one on the
// same connection or on a new one.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace valmorin::test {

class RawAnswerServer {
 public:
  enum class Connections {
    closed,      // every good answer says "Connection: close" and closes
    kept_alive,  // good answers keep the connection for the next request
  };

  explicit RawAnswerServer(Connections connections);
  ~RawAnswerServer();
  RawAnswerServer(const RawAnswerServer&) = delete;
  RawAnswerServer& operator=(const RawAnswerServer&) = delete;

  // "http://127.0.0.1:<port>", without a final "/".
  std::string base_url() const;

  // A well-formed 200 answer with this body. Any path without an answer gets
  // a well-formed 404 with an empty body.
  void answer(const std::string& path, std::string body);
  // These bytes as they are, then the connection closes.
  void answer_raw(const std::string& path, std::string bytes);

  // The paths asked for, in order.
  std::vector<std::string> paths() const;

 private:
  struct Route {
    bool raw = false;
    std::string bytes;
  };
  void accept_loop();
  void serve(int connection);

  Connections connections_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> paths_;
  std::vector<std::thread> connection_threads_;  // only the accepting thread adds to it
  std::thread accepting_;
};

}  // namespace valmorin::test
