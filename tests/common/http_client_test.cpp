/*
 * Checks HttpClient against local test servers: one GET ends as completed, bad_status, no_response
 * or body_failed, with the status, the kept body and an error whose causes error_chain_text joins.
 * The tests cover which redirects are followed, which addresses are refused, the agent header,
 * connection reuse, use from many threads, the total time-out, bounds on head lines and recovery
 * after malformed heads. Every client comes from make_client, and each test reads only the fields
 * of the result it returns.
 */
#include "common/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/http_status.h"
#include "support/endless_body_server.h"
#include "support/fake_update_service.h"
#include "support/malformed_heads.h"
#include "support/raw_answer_server.h"

namespace valmorin {
namespace {

using Outcome = HttpGetResult::Outcome;

// The default total time-out is 10 s; the agent text "Agent/1" is what the request test later
// finds on every request the fake service records.
HttpClient make_client(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  HttpClientSettings settings;
  settings.total_timeout = timeout;
  settings.user_agent = "Agent/1";
  auto client = HttpClient::create(settings);
  EXPECT_TRUE(client.ok());
  return std::move(*client);
}

// A known code gets its standard reason phrase after the number; a code with no phrase, such as
// 599, gets a fixed placeholder instead.
TEST(HttpStatusText, StandardPhraseOrUnknown) {
  EXPECT_EQ(http_status_text(200), "200 OK");
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
  EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

// The error's own text comes first and each cause follows after " : ", so a chain of a with causes
// b and c reads "a : b : c".
TEST(ErrorChainText, OwnTextThenCausesOutermostFirst) {
  EXPECT_EQ(error_chain_text(HttpError{"a", {}}), "a");
  EXPECT_EQ(error_chain_text(HttpError{"a", {"b", "c"}}), "a : b : c");
}

TEST(HttpClient, OutcomesOfOneGet) {
  test::FakeUpdateService service;
  // The length 9 is given so the leading NUL byte is kept; the body also holds bytes of 0x80 and
  // above, which must come back unchanged.
  const std::string binary("\x00\x1f\x8b\xff body", 9);
  service.answer("/ok", 200, binary);
  // A final status outside 2xx is bad_status, and its body is dropped, so the result's body stays
  // empty.
  service.answer("/gone", 410, "a body that is not read");
  service.redirect("/moved", "/ok");
  service.redirect("/loop", "/loop");
  // The service still sends 302, which the client returns as bad_status with status 302 because
  // there is nowhere to go.
  service.redirect("/nowhere", "");  // a redirect status without a place is a final answer
  // The transfer is expected to end before the whole body arrives, which the client reports as
  // body_failed with a partial-file error.
  service.cut_short("/cut", std::string(5000, 'c'), 1000);
  const HttpClient client = make_client();
  const std::string base = service.base_url();

  // A cap of 1024 is well above the 9-byte body, so the body is returned whole.
  auto ok = client.get_bytes(base + "/ok", 1024);
  EXPECT_EQ(ok.outcome, Outcome::completed);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, binary);

  auto gone = client.get_bytes(base + "/gone", 1024);
  EXPECT_EQ(gone.outcome, Outcome::bad_status);
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.body, "");

  // The redirect is followed, so /moved and then /ok are both asked: two paths in the count at the
  // end.
  auto moved = client.get_bytes(base + "/moved", 1024);
  EXPECT_EQ(moved.outcome, Outcome::completed);
  EXPECT_EQ(moved.body, binary);

  // /loop is asked 11 times, the first request plus ten followed redirects, before the redirect
  // limit ends the get with no_response.
  auto loop = client.get_bytes(base + "/loop", 1024);
  EXPECT_EQ(loop.outcome, Outcome::no_response);
  EXPECT_EQ(loop.error.text, "Number of redirects hit maximum amount");

  auto nowhere = client.get_bytes(base + "/nowhere", 1024);
  EXPECT_EQ(nowhere.outcome, Outcome::bad_status);
  EXPECT_EQ(nowhere.status, 302);

  // A 1 MiB cap leaves the early end of the body, not the cap, as the only reason the transfer
  // stops.
  auto cut = client.get_bytes(base + "/cut", 1 << 20);
  EXPECT_EQ(cut.outcome, Outcome::body_failed);
  EXPECT_EQ(cut.error.text, "Transferred a partial file");

  // A cap of 8 is one byte short of the 9-byte body, so reading stops with body_failed and an
  // error text that names the 8-byte limit.
  auto capped = client.get_bytes(base + "/ok", 8);
  EXPECT_EQ(capped.outcome, Outcome::body_failed);
  EXPECT_EQ(capped.error.text, "réponse trop volumineuse : plus de 8 octets");

  // The eleventh redirect in a row is not followed.
  EXPECT_EQ(service.paths().size(), 1 + 1 + 2 + 11 + 1 + 1 + 1);
}

// Each status redirects /fromN to /ok; for 300, 304, 305 and 306 the redirect answer itself is
// final, and no request for /ok follows.
TEST(HttpClient, OnlyTheFiveRedirectStatusesAreFollowed) {
  test::FakeUpdateService service;
  service.answer("/ok", 200, "here");
  const HttpClient client = make_client();
  for (int status : {301, 302, 303, 307, 308, 300, 304, 305, 306}) {
    SCOPED_TRACE(status);
    const std::string path = "/from" + std::to_string(status);
    service.redirect(path, "/ok", status);
    auto result = client.get_bytes(service.base_url() + path, 1024);
    const bool followed = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    EXPECT_EQ(result.outcome, followed ? Outcome::completed : Outcome::bad_status);
    EXPECT_EQ(result.status, followed ? 200 : status);
    // The service's last recorded path is /ok only when a second request was made.
    EXPECT_EQ(service.paths().back(), followed ? "/ok" : path);
  }
}

// A path with no host, a host with no scheme, and the ftp and file schemes all fail before any
// answer: no_response with a non-empty error.
TEST(HttpClient, AddressesThatCannotBeAsked) {
  const HttpClient client = make_client();
  for (const char* address : {"/manifest.json", "valmorin.example/updates/manifest.json", "ftp://127.0.0.1/x",
                              "file:///etc/passwd"}) {
    SCOPED_TRACE(address);
    auto result = client.get_bytes(address, 1024);
    EXPECT_EQ(result.outcome, Outcome::no_response);
    EXPECT_FALSE(result.error.text.empty());
  }
}

// asked_encoding false means neither request asked for a compressed body; an equal remote port
// means the second get reused the first one's connection.
TEST(HttpClient, RequestsCarryTheAgentAndNoEncodingAndShareOneConnection) {
  test::FakeUpdateService service;
  service.answer("/a", 200, "a");
  service.answer("/b", 200, "b");
  const HttpClient client = make_client();
  EXPECT_EQ(client.get_bytes(service.base_url() + "/a", 10).body, "a");
  EXPECT_EQ(client.get_bytes(service.base_url() + "/b", 10).body, "b");

  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.user_agent, "Agent/1");
    EXPECT_FALSE(request.asked_encoding);
  }
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

// A handler that has enough at the body's declared end keeps the connection
// for the next request; one that has enough before it ends the transfer as
// complete, and the connection is not used again.
TEST(HttpClient, AHandlerThatHasEnoughEndsTheTransferAndOnlyAFinishedBodyKeepsItsConnection) {
  test::FakeUpdateService service;
  // The 4 MiB body is long enough that the handler's first enough arrives while much of the body
  // is still unsent, so fewer bytes are counted than the body holds.
  const std::string long_body(4 * 1024 * 1024, 'l');
  service.answer("/short", 200, "short");
  service.answer("/long", 200, long_body);
  const HttpClient client = make_client();
  std::size_t long_received = 0;
  const auto get = [&](const std::string& path) {
    return client.get(service.base_url() + path, [&](std::string_view piece) {
      if (path == "/long") long_received += piece.size();
      // Returning enough on every piece ends each transfer at its first piece; for /short that
      // piece already reaches the declared end.
      return BodyAnswer::enough();
    });
  };
  EXPECT_EQ(get("/short").outcome, Outcome::completed);
  EXPECT_EQ(get("/short").outcome, Outcome::completed);
  EXPECT_EQ(get("/long").outcome, Outcome::completed);
  EXPECT_LT(long_received, long_body.size());
  EXPECT_EQ(get("/short").outcome, Outcome::completed);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
  EXPECT_EQ(requests[1].remote_port, requests[2].remote_port);
  // The cut /long transfer gave up its connection, so the fourth request arrives from a new port
  // while the first three share one.
  EXPECT_NE(requests[2].remote_port, requests[3].remote_port);
}

// Eight threads each make five gets on one const client; only gets that complete with the full
// 100000-byte body count, so all 40 must.
TEST(HttpClient, OneClientServesSeveralThreads) {
  test::FakeUpdateService service;
  service.answer("/x", 200, std::string(100000, 'x'));
  const HttpClient client = make_client();
  std::vector<std::thread> threads;
  std::atomic<int> completed{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto result = client.get_bytes(service.base_url() + "/x", 1 << 20);
        if (result.outcome == Outcome::completed && result.body.size() == 100000) ++completed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(completed.load(), 40);
}

// The real delay matters here: the total time-out ends a stalled answer.
TEST(HttpClient, TimeOutBeforeTheAnswerAndDuringTheBody) {
  test::FakeUpdateService service;
  service.stall_before_headers("/silent");
  service.stall_in_body("/slow", std::string(5000, 's'), 100);
  // A 3000 ms total time-out limits each whole get, head and body together.
  const HttpClient client = make_client(std::chrono::milliseconds(3000));

  auto silent = client.get_bytes(service.base_url() + "/silent", 1 << 20);
  // No head ever arrives, so the time-out is no_response, and the error carries at least one cause
  // under its text.
  EXPECT_EQ(silent.outcome, Outcome::no_response);
  EXPECT_EQ(silent.error.text, "Timeout was reached");
  EXPECT_FALSE(silent.error.causes.empty());

  auto slow = client.get_bytes(service.base_url() + "/slow", 1 << 20);
  // The head has arrived here, so the same time-out becomes body_failed instead.
  EXPECT_EQ(slow.outcome, Outcome::body_failed);
  EXPECT_EQ(slow.error.text, "Timeout was reached");
}


// Head and trailer lines past the bound make an answer that cannot be read,
// with nothing of it kept, and the connection is closed there; an interim
// head counts with the answer after it, a redirect's head on its own.
TEST(HttpClient, HeadAndTrailerLinesAreBoundedPerAnswer) {
  using Framing = test::EndlessBodyServer::Framing;
  // Each padding line is 11 + 100 + 2 = 113 bytes and is what the endless cases keep repeating.
  const std::string padding = "X-Padding: " + std::string(100, 'p') + "\r\n";
  // Padded in the loop below until it reaches a third of MAX_ANSWER_HEADER_BYTES, so one redirect
  // head stays within the bound.
  std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /content.gz\r\nContent-Length: 0\r\nConnection: close\r\n";
  // Eleven of these pass the bound together; libcurl itself refuses heads
  // of more than 300 KiB in all for one request, redirects included.
  while (redirect.size() < MAX_ANSWER_HEADER_BYTES / 3) redirect += padding;
  // start is sent first and tail is what keeps coming after it; outcome and error are what the get
  // must end with.
  struct Case {
    const char* name;
    Framing framing;
    std::string start;
    std::string tail;
    Outcome outcome;
    std::string error;
  };
  // The first three cases never end their lines and must fail on the bound; in the last, every
  // answer has a 302 head of about a third of the bound, so only the redirect limit ends it.
  const std::vector<Case> cases = {
      {"head lines without end", Framing::endless_head, "", padding, Outcome::body_failed, header_overflow_text()},
      {"trailer lines without end after the whole body", Framing::chunked_trailers, "the body", padding,
       Outcome::body_failed, header_overflow_text()},
      {"interim heads without end", Framing::raw, "", "HTTP/1.1 100 Continue\r\n\r\n", Outcome::body_failed,
       header_overflow_text()},
      {"redirect heads, each a third of the bound", Framing::raw, redirect + "\r\n", "",
       Outcome::no_response, "Number of redirects hit maximum amount"},
  };
  const HttpClient client = make_client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 256 MiB of output from the server after start: getting that far would mean the client never
    // stopped on the bound.
    constexpr std::size_t cap = 256 * 1024 * 1024;
    test::EndlessBodyServer server(c.framing, c.start, c.tail, cap);
    // The 1 MiB body cap is far below cap, so an overflow error here can only come from the head
    // bound.
    auto result = client.get_bytes(server.url(), 1024 * 1024);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.error.text, c.error);
    EXPECT_EQ(result.body, "");
    for (const auto& answer : server.answers()) {
      EXPECT_LT(answer.sent_after_start, cap);
      // Whenever a tail keeps coming, the client must have closed the connection itself rather
      // than read on.
      EXPECT_TRUE(answer.closed_by_client || c.tail.empty());
    }
  }
}

// Each request starts from a fresh parser state: an answer libcurl cannot
// read, or whose head never ends, fails that request alone, whatever the
// client asked before on the same connection or another one, and the next
// request is answered.
TEST(HttpClient, AMalformedHeadFailsItsOwnRequestOnlyAfterAnyEarlierAnswer) {
  using Reading = test::MalformedHead::Reading;
  using Connections = test::RawAnswerServer::Connections;
  // Every malformed head is tried with answers that close their connection and with answers that
  // keep it open for the next request.
  for (const Connections connections : {Connections::closed, Connections::kept_alive}) {
    for (const test::MalformedHead& head : test::malformed_heads()) {
      SCOPED_TRACE(std::string(head.name) + (connections == Connections::closed ? ", closed" : ", kept alive"));
      test::RawAnswerServer server(connections);
      server.answer("/good", "the good body");
      server.answer_raw("/bad", head.bytes);
      const HttpClient client = make_client();

      // Two good answers come first, so on a kept connection the bad head arrives after earlier
      // answers on the same connection.
      for (int i = 0; i < 2; ++i) EXPECT_EQ(client.get_bytes(server.base_url() + "/good", 1024).body, "the good body");
      auto bad = client.get_bytes(server.base_url() + "/bad", 1024);
      // Each malformed head states how it should read: refused outright, cut inside the head, or
      // taken as an empty 200 answer.
      switch (head.reading) {
        case Reading::refused:
          EXPECT_EQ(bad.outcome, Outcome::no_response);
          EXPECT_FALSE(bad.error.text.empty());
          break;
        case Reading::cut_in_head:
          EXPECT_EQ(bad.outcome, Outcome::no_response);
          // The cut case has no status (0) and a chain of the partial-file text followed by the
          // head-cut text as its one cause.
          EXPECT_EQ(error_chain_text(bad.error), "Transferred a partial file : " + head_cut_text());
          EXPECT_EQ(bad.status, 0);
          break;
        case Reading::empty_answer:
          EXPECT_EQ(bad.outcome, Outcome::completed);
          EXPECT_EQ(bad.status, 200);
          break;
      }
      EXPECT_EQ(bad.body, "");
      auto after = client.get_bytes(server.base_url() + "/good", 1024);
      EXPECT_EQ(after.outcome, Outcome::completed);
      EXPECT_EQ(after.body, "the good body");
      // libcurl asks once more on a new connection when a kept one closes
      // without a byte.
      const auto paths = server.paths();
      // Two good gets before the bad one and one after make three; the last request recorded must
      // be the good one.
      EXPECT_EQ(std::count(paths.begin(), paths.end(), "/good"), 3);
      EXPECT_EQ(paths.back(), "/good");
    }
  }
}

}  // namespace
}  // namespace valmorin
