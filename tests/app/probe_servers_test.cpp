/*
 * Tests probe_endpoints with loopback listeners that accept, refuse or stay silent, each recording
 * the visit it gets. The probe tries endpoints in order and gives true only when both connect. It
 * stops at the first failure, which the tests check by seeing that the later listener gets no
 * visit. connect_and_close is also checked: it rejects host names and malformed address text
 * without contacting anyone.
 */
#include "app/probe_servers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tcp_connect.h"
#include "support/loopback_endpoint.h"

namespace valmorin {
namespace {

using namespace std::chrono_literals;
using Answer = test::LoopbackEndpoint::Answer;
using Clock = std::chrono::steady_clock;

// The order of the array is the order of the probe: first is tried before second.
bool probe(const test::LoopbackEndpoint& first, const test::LoopbackEndpoint& second,
           std::chrono::milliseconds timeout) {
  const std::string endpoints[] = {first.endpoint(), second.endpoint()};
  return probe_endpoints(endpoints, timeout);
}

TEST(ProbeServers, BothListeningIsOnlineAndNothingIsSent) {
  test::LoopbackEndpoint first(Answer::accepts);
  test::LoopbackEndpoint second(Answer::accepts);
  EXPECT_TRUE(probe(first, second, 5s));
  for (auto* endpoint : {&first, &second}) {
    auto visit = endpoint->next_visit(5s);
    EXPECT_TRUE(visit.connected);
    // An empty byte record and an immediate close show that the probe only connects and sends
    // nothing.
    EXPECT_TRUE(visit.closed) << "the probe closes its connection at once";
    EXPECT_EQ(visit.bytes, "");
  }
}

// Probes a first endpoint that does not accept before a listening one: the
// result is false and the second is never contacted. Gives the time taken.
Clock::duration offline_without_the_second(Answer first_answer, std::chrono::milliseconds timeout) {
  test::LoopbackEndpoint first(first_answer);
  test::LoopbackEndpoint second(Answer::accepts);
  const auto start = Clock::now();
  EXPECT_FALSE(probe(first, second, timeout));
  const auto taken = Clock::now() - start;
  // No connection within 200 ms shows the probe stopped at the first failure and never tried the
  // second listener.
  EXPECT_FALSE(second.next_visit(200ms).connected);
  return taken;
}

TEST(ProbeServers, ARefusedFirstEndpointEndsItAtOnce) {
  const auto timeout = 30s;
  // A refused connection ends the probe at once, so the time taken stays well under the 30 s
  // timeout.
  EXPECT_LT(offline_without_the_second(Answer::refuses, timeout), timeout) << "a refusal must not wait";
}

TEST(ProbeServers, ASilentFirstEndpointGivesFalseAfterTheTimeOut) {
  const auto timeout = 300ms;
  // Only the timeout ends a silent connect, so at least 300 ms must pass.
  EXPECT_GE(offline_without_the_second(Answer::silent, timeout), timeout);
}

TEST(ProbeServers, ASilentSecondEndpointIsOffline) {
  test::LoopbackEndpoint first(Answer::accepts);
  test::LoopbackEndpoint second(Answer::silent);
  EXPECT_FALSE(probe(first, second, 300ms));
  // The first endpoint was reached, so the false result comes from the silent second.
  EXPECT_TRUE(first.next_visit(1s).connected);
}

TEST(ProbeServers, EndpointsAreAddressLiteralsNeverHostNames) {
  test::LoopbackEndpoint listening(Answer::accepts);
  const std::string port = listening.endpoint().substr(listening.endpoint().rfind(':'));
  // Each text is refused with the same message. The cases are a host name, no port, a signed port,
  // a port above 65535, an unbracketed IPv6 address, the short form 127.1 and a port alone.
  for (const std::string& text : {"localhost" + port, std::string("127.0.0.1"), "127.0.0.1:+" + port.substr(1),
                                  std::string("127.0.0.1:65536"), "::1" + port, "127.1" + port, port}) {
    auto connected = platform::connect_and_close(text, 1s);
    ASSERT_FALSE(connected.ok()) << text;
    EXPECT_EQ(connected.error(), "adresse de socket invalide : " + text);
  }
  // None of those reached the listener, so "localhost" was never resolved. The well-formed
  // endpoint then connects.
  EXPECT_FALSE(listening.next_visit(200ms).connected);
  EXPECT_TRUE(platform::connect_and_close(listening.endpoint(), 1s).ok());
}

}  // namespace
}  // namespace valmorin
