#include "support/fake_update_service.h"

#include <httplib.h>

#include "loopback_listener.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace valmorin::test {

namespace {

enum class Kind { answer, fail_then_answer, redirect, cut_short, stall_before_headers, stall_in_body, paced };

// `status` holds the failure status for fail_then_answer; `sent` is the byte count sent before the
// cut for cut_short and stall_in_body, and the size of each step for paced.
struct Route {
  Kind kind = Kind::answer;
  int status = 200;
  std::string body;
  int failures_left = 0;
  std::string location;
  std::size_t sent = 0;  // paced: the bytes of each step
  std::chrono::milliseconds step{0};
};

// Long enough for any client time-out a test uses, short enough that a
// forgotten stall cannot hang the run.
constexpr std::chrono::seconds STALL_LIMIT{30};

}  // namespace

struct FakeUpdateService::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable ending_cv;
  bool ending = false;
  std::map<std::string, Route> routes;
  std::vector<LoggedRequest> log;
  std::function<void(const std::string&)> hook;
  std::size_t in_flight = 0;
  std::size_t peak_in_flight = 0;

  // Returns when the service ends, or after STALL_LIMIT at most.
  void wait_for_end() {
    std::unique_lock lock(mutex);
    ending_cv.wait_for(lock, STALL_LIMIT, [&] { return ending; });
  }

  // False once the service ends.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // The predicate is true once `ending` is set, so this gives true when the full duration passed
    // and false as soon as the service ends.
    return !ending_cv.wait_for(lock, duration, [&] { return ending; });
  }

  void handle(const httplib::Request& request, httplib::Response& response) {
    std::function<void(const std::string&)> before;
    {
      std::lock_guard lock(mutex);
      log.push_back(LoggedRequest{request.path, request.get_header_value("User-Agent"),
                                  request.has_header("Accept-Encoding"), request.remote_port});
      // The pre-increment counts this request in the peak.
      peak_in_flight = std::max(peak_in_flight, ++in_flight);
      before = hook;
    }
    // The hook is copied under the lock and called outside it, so a hook that waits does not block
    // the logging and counting of other requests.
    if (before) before(request.path);
    answer(request, response);
    std::lock_guard lock(mutex);
    --in_flight;
  }

  // The route is read and changed under the lock, then copied, so the answer is built unlocked.
  void answer(const httplib::Request& request, httplib::Response& response) {
    Route route;
    {
      std::lock_guard lock(mutex);
      auto found = routes.find(request.path);
      if (found == routes.end()) {
        response.status = 404;
        return;
      }
      // While failures are left, the answer has the failure status and no body. With 2 failures
      // and 503, the first two requests get 503 and every later one gets 200 with the body.
      if (found->second.kind == Kind::fail_then_answer && found->second.failures_left > 0) {
        --found->second.failures_left;
        route.kind = Kind::answer;
        route.status = found->second.status;
      } else {
        route = found->second;
        if (route.kind == Kind::fail_then_answer) {
          route.kind = Kind::answer;
          route.status = 200;
        }
      }
    }
    switch (route.kind) {
      case Kind::answer:
      case Kind::fail_then_answer:
        response.status = route.status;
        response.set_content(route.body, "application/octet-stream");
        return;
      case Kind::redirect:
        response.status = route.status;
        response.set_header("Location", route.location);
        return;
      // Nothing leaves until the service ends; the 503 comes only then.
      case Kind::stall_before_headers:
        wait_for_end();
        response.status = 503;
        return;
      case Kind::cut_short:
      // Both announce the full size but send only the first `sent` bytes; cut_short closes at
      // once, stall_in_body waits for the end first. A 1000-byte body with `sent` 400 leaves the
      // client 600 bytes short.
      case Kind::stall_in_body: {
        bool stall = route.kind == Kind::stall_in_body;
        auto body = std::make_shared<std::string>(std::move(route.body));
        std::size_t sent = route.sent;
        response.status = 200;
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body, sent, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              if (offset < sent) return sink.write(body->data() + offset, sent - offset);
              if (stall) wait_for_end();
              return false;  // closes the connection before the announced end
            });
        return;
      }
      case Kind::paced: {
        auto body = std::make_shared<std::string>(std::move(route.body));
        // At least 1, so a step of zero bytes still moves forward.
        const std::size_t piece = std::max<std::size_t>(route.sent, 1);
        const auto step = route.step;
        response.status = 200;
        // A client that never gives up must not hang the test: the answer is
        // cut once it has lasted as long as a stall may.
        const auto deadline = std::chrono::steady_clock::now() + STALL_LIMIT;
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body, piece, step, deadline](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              // The first piece leaves at once and each later one after a pause. A 10-byte body
              // with pieces of 4 and a 100 ms step sends 4, then 4 after 100 ms, then 2 after 200
              // ms.
              if (offset > 0 && (!pause(step) || std::chrono::steady_clock::now() > deadline)) return false;
              // A write to a client that gave up fails, and ends the answer.
              return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
            });
        return;
      }
    }
  }

  void set_route(const std::string& path, Route route) {
    std::lock_guard lock(mutex);
    routes[path] = std::move(route);
  }
};

FakeUpdateService::FakeUpdateService() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  // The handler captures the raw Impl pointer, which stays valid because the destructor joins the
  // server thread before impl_ is freed.
  impl->server.Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->handle(request, response);
  });
  impl->server.set_keep_alive_timeout(1);
  impl->port = publish::bind_loopback(impl->server, 0);
  // The loop below waits until the server listens, so a request sent right after construction is
  // not refused.
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateService::~FakeUpdateService() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->ending = true;
  }
  // Stalls and pauses are woken before stop(), so handler threads end instead of waiting out
  // STALL_LIMIT.
  impl_->ending_cv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeUpdateService::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeUpdateService::answer(const std::string& path, int status, std::string body) {
  // Positional: kind, status, body, failures_left, location, sent.
  impl_->set_route(path, Route{Kind::answer, status, std::move(body), 0, "", 0});
}

void FakeUpdateService::fail_then_answer(const std::string& path, int failures, int failure_status, std::string body) {
  // The route's `status` holds the failure status; the status after the failures is fixed at 200
  // in answer().
  impl_->set_route(path, Route{Kind::fail_then_answer, failure_status, std::move(body), failures, "", 0});
}

void FakeUpdateService::redirect(const std::string& path, std::string location, int status) {
  impl_->set_route(path, Route{Kind::redirect, status, "", 0, std::move(location), 0});
}

void FakeUpdateService::cut_short(const std::string& path, std::string body, std::size_t sent) {
  impl_->set_route(path, Route{Kind::cut_short, 200, std::move(body), 0, "", sent});
}

void FakeUpdateService::stall_before_headers(const std::string& path) {
  impl_->set_route(path, Route{Kind::stall_before_headers, 0, "", 0, "", 0});
}

void FakeUpdateService::stall_in_body(const std::string& path, std::string body, std::size_t sent) {
  impl_->set_route(path, Route{Kind::stall_in_body, 200, std::move(body), 0, "", sent});
}

void FakeUpdateService::pace_body(const std::string& path, std::string body, std::size_t bytes_per_step,
                                  std::chrono::milliseconds step) {
  // `sent` holds the size of each step.
  impl_->set_route(path, Route{Kind::paced, 200, std::move(body), 0, "", bytes_per_step, step});
}

// Replaces any earlier hook; requests that already copied the old hook still call it.
void FakeUpdateService::before_answer(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(impl_->mutex);
  impl_->hook = std::move(hook);
}

std::size_t FakeUpdateService::peak_in_flight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->peak_in_flight;
}

std::vector<LoggedRequest> FakeUpdateService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Built from a copy, with no lock held.
std::vector<std::string> FakeUpdateService::paths() const {
  std::vector<std::string> paths;
  for (const LoggedRequest& request : requests()) paths.push_back(request.path);
  return paths;
}

}  // namespace valmorin::test
