#include "support/fake_account_service.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "loopback_certificates.h"
#include "loopback_listener.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace valmorin::test {

namespace {

// The longest a stalled answer waits for the service to end, so a forgotten stall cannot hang the
// run.
constexpr std::chrono::seconds STALL_LIMIT{30};
// Stripped so that routes and logged paths are relative to base(): "/api/auth/x" becomes "auth/x".
constexpr std::string_view PREFIX = "/api/";
// 268,435,456 bytes, the 256 MiB the header promises.
constexpr std::size_t ENDLESS_CAP = 256 * 1024 * 1024;

// Form decoding: "a+b%2Fc" gives "a b/c". A '%' is decoded only when two characters follow it;
// otherwise it is copied as it stands.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits on '&', then each piece at its first '='; a piece without '=' gets an empty value.
// "a=1&b" gives (a,1) and (b,""), and a trailing '&' adds nothing, because the body is then empty.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    const auto eq = pair.find('=');
    pairs.emplace_back(form_decode(pair.substr(0, eq)),
                       eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return pairs;
}

// Lets a unique_ptr release an OpenSSL object through the free function given as the template
// argument.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

}  // namespace

// State shared by the server's threads and the test's thread; `mutex` guards `ending`, `fixed`,
// `queued`, `log` and `trailer_sent`.
struct FakeAccountService::Impl {
  TempDir folder;
  std::string anchor;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable ending_cv;
  bool ending = false;
  std::map<std::string, AccountAnswer> fixed;
  std::map<std::string, std::deque<AccountAnswer>> queued;
  std::vector<AccountRequestLog> log;
  std::size_t trailer_sent = 0;

  // Returns when the destructor sets `ending`, or after STALL_LIMIT at most.
  void wait_for_end() {
    std::unique_lock lock(mutex);
    ending_cv.wait_for(lock, STALL_LIMIT, [&] { return ending; });
  }

  // The request is logged before its answer is chosen, so even a stalled request shows up in
  // requests().
  void handle(const httplib::Request& request, httplib::Response& response) {
    std::string path = request.path;
    if (path.starts_with(PREFIX)) path.erase(0, PREFIX.size());
    // Kept when the path has neither a queued nor a fixed answer.
    AccountAnswer answer = json_answer(R"({"error":"not found"})", 404);
    {
      std::lock_guard lock(mutex);
      log.push_back(AccountRequestLog{path, request.body, form_pairs(request.body),
                                      request.get_header_value("Accept"), request.get_header_value("Content-Type"),
                                      request.has_header("Authorization"), request.has_header("User-Agent"),
                                      request.has_header("Accept-Encoding")});
      // A queued answer is used once and comes before the fixed one; once the queue is empty, the
      // fixed answer applies again.
      if (auto next = queued.find(path); next != queued.end() && !next->second.empty()) {
        answer = std::move(next->second.front());
        next->second.pop_front();
      } else if (auto found = fixed.find(path); found != fixed.end()) {
        answer = found->second;
      }
    }
    // Nothing leaves until the service ends, and only then does the 503 go out.
    if (answer.stall == AccountAnswer::Stall::before_head) {
      wait_for_end();
      response.status = 503;
      return;
    }
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    // Each header counts its name, its value and 4 more bytes for ": " and CRLF. With head_padding
    // 500, "X-Padding-0" counts 11+200+4 = 215, and three headers make 645, the first total at or
    // above 500.
    for (std::size_t padded = 0, n = 0; padded < answer.head_padding; ++n) {
      const std::string name = "X-Padding-" + std::to_string(n);
      const std::string value(200, 'p');
      response.set_header(name, value);
      padded += name.size() + value.size() + 4;
    }
    // Shared, because the providers below run after handle returns and keep the body alive.
    auto body = std::make_shared<std::string>(std::move(answer.body));
    if (!answer.endless_trailer.empty()) {
      // Framed here: the library's own chunked answers carry no trailer.
      response.set_header("Transfer-Encoding", "chunked");
      char size[32];
      // Chunk size in hex: a 26-byte body gives "1a\r\n".
      std::snprintf(size, sizeof size, "%zx\r\n", body->size());
      // The body chunk, then the last chunk, without the empty line that would close the trailer,
      // so everything sent after it is read as trailer lines.
      auto start = std::make_shared<std::string>(size + *body + "\r\n0\r\n");
      auto lines = std::make_shared<std::string>();
      while (lines->size() < 16 * 1024) *lines += answer.endless_trailer;
      // The first call sends `start`; each later one sends one trailer block until the service
      // ends or the cap is reached. The lock is dropped around the write, so a write that blocks
      // does not hold up trailer_bytes_sent or the destructor, and a block counts only once its
      // write succeeded.
      response.set_content_provider(answer.content_type, [this, start, lines](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(start->data(), start->size());
        std::unique_lock lock(mutex);
        if (ending || trailer_sent >= ENDLESS_CAP) return false;
        lock.unlock();
        if (!sink.write(lines->data(), lines->size())) return false;
        lock.lock();
        trailer_sent += lines->size();
        return true;
      });
    } else if (answer.stall == AccountAnswer::Stall::in_body) {
      // Writes bytes from `offset` up to `sent`, then the next call waits for the end and returns
      // false. With a 1000-byte body and `sent` 300, the client gets 300 of the 1000 bytes
      // announced.
      const std::size_t sent = answer.sent;
      response.set_content_provider(body->size(), answer.content_type,
                                    [this, body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset < sent) return sink.write(body->data() + offset, sent - offset);
                                      wait_for_end();
                                      return false;
                                    });
    } else if (answer.chunk > 0) {
      const std::size_t chunk = answer.chunk;
      response.set_chunked_content_provider(answer.content_type,
                                            [body, chunk](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset >= body->size()) {
                                                sink.done();
                                                return true;
                                              }
                                              const std::size_t size = std::min(chunk, body->size() - offset);
                                              return sink.write(body->data() + offset, size);
                                            });
    } else {
      response.set_content(*body, answer.content_type);
    }
  }
};

// The handler captures the raw Impl pointer; it stays valid because the destructor joins the
// server thread before impl_ is freed.
FakeAccountService::FakeAccountService() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  auto certificates = loopback_tls::make_certificates();
  if (!certificates) throw std::runtime_error(certificates.error());
  impl->anchor = (impl->folder.path() / "authority.pem").string();
  // Written before the server starts, so the file exists by the time a client reads
  // trust_anchor_file().
  if (!platform::replace_file_atomically(impl->anchor, certificates->authority_pem)) {
    throw std::runtime_error("the authority could not be written");
  }
  std::unique_ptr<BIO, Deleter<BIO_free>> cert_bio(BIO_new_mem_buf(certificates->server_certificate_pem.c_str(), -1));
  std::unique_ptr<BIO, Deleter<BIO_free>> key_bio(BIO_new_mem_buf(certificates->server_key_pem.c_str(), -1));
  std::unique_ptr<X509, Deleter<X509_free>> cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  impl->server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  if (!impl->server->is_valid()) throw std::runtime_error("the TLS server could not be set up");
  impl->server->Post(".*", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->handle(request, response);
  });
  // In seconds: an idle kept-alive connection is dropped after one second.
  impl->server->set_keep_alive_timeout(1);
  impl->port = publish::bind_loopback(*impl->server, 0);
  // The loop below waits until the server listens, so a request sent right after construction is
  // not refused.
  impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!impl->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::size_t FakeAccountService::trailer_bytes_sent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->trailer_sent;
}

// Stalled answers are woken before stop(), so the handler threads end and the join does not wait
// out STALL_LIMIT.
FakeAccountService::~FakeAccountService() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->ending = true;
  }
  impl_->ending_cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeAccountService::base() const { return "https://127.0.0.1:" + std::to_string(impl_->port) + "/api"; }

std::string FakeAccountService::trust_anchor_file() const { return impl_->anchor; }

void FakeAccountService::answer(const std::string& path, AccountAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->fixed[path] = std::move(answer);
}

void FakeAccountService::answer_next(const std::string& path, AccountAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued[path].push_back(std::move(answer));
}

// A copy, taken under the lock, so the test can read it while requests keep arriving.
std::vector<AccountRequestLog> FakeAccountService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Built from that copy, with no lock held.
std::vector<std::string> FakeAccountService::paths() const {
  std::vector<std::string> paths;
  for (const auto& request : requests()) paths.push_back(request.path);
  return paths;
}

// Every other field keeps its default: no stall, no chunks, content type application/json.
AccountAnswer json_answer(std::string body, int status) {
  AccountAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

}  // namespace valmorin::test
