#pragma once
// An update service inside the test process: plain HTTP on 127.0.0.1 at an
// ephemeral port, with answers set per path and a log of every request.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace valmorin::test {

struct LoggedRequest {
  std::string path;
  std::string user_agent;
  bool asked_encoding = false;  // an Accept-Encoding header was sent
  int remote_port = 0;          // the same port twice: the connection was reused
};

class FakeUpdateService {
 public:
  FakeUpdateService();
  ~FakeUpdateService();
  FakeUpdateService(const FakeUpdateService&) = delete;
  FakeUpdateService& operator=(const FakeUpdateService&) = delete;

  // "http://127.0.0.1:<port>", without a final "/".
  std::string base_url() const;

  // Any path without an answer gets 404 with an empty body.
  void answer(const std::string& path, int status, std::string body = "");
  // `failures` answers of `failure_status` first, then 200 with the body.
  void fail_then_answer(const std::string& path, int failures, int failure_status, std::string body);
  void redirect(const std::string& path, std::string location, int status = 302);
  // Announces the whole body's length, sends its first `sent` bytes and
  // closes the connection.
  void cut_short(const std::string& path, std::string body, std::size_t sent);
  // Holds the answer back until the service ends: before the status line,
  // or after the first `sent` bytes of the body.
  void stall_before_headers(const std::string& path);
  void stall_in_body(const std::string& path, std::string body, std::size_t sent);
  // Sends the body `bytes_per_step` bytes at a time, one piece every `step`,
  // as a slow link (or a hostile server) does; cut after as long as a stall
  // may last, so a client that never gives up cannot hang a test.
  void pace_body(const std::string& path, std::string body, std::size_t bytes_per_step,
                 std::chrono::milliseconds step);

  // Runs before every answer on the request's own thread, outside the
  // service's lock; it may block to order the answers of a test.
  void before_answer(std::function<void(const std::string& path)> hook);
  // The most requests that were being answered at one moment.
  std::size_t peak_in_flight() const;

  std::vector<LoggedRequest> requests() const;
  std::vector<std::string> paths() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace valmorin::test
