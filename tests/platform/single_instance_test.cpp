#include "platform/single_instance.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/silent_peer.h"

namespace valmorin::platform {
namespace {

using test::closed_by_other_side;
using test::silent_peer;

// A name of its own for each test, so a running launcher is never involved.
std::string test_name() {
  static std::atomic<int> counter{0};
  return "valmorin-test." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// Serves the service as the window's event loop does (waits for its watch,
// then takes what is waiting) until some start's message is taken or the
// time-out; the messages taken.
std::vector<std::string> take_within(SingleInstanceService& service, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{service.watch_fd(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) != 1) return {};
    if (auto taken = service.take_second_starts(); !taken.empty()) return taken;
  }
}

std::optional<std::string> one_taken_within(SingleInstanceService& service, std::chrono::milliseconds timeout) {
  auto taken = take_within(service, timeout);
  if (taken.size() != 1) return std::nullopt;
  return taken.front();
}

TEST(SingleInstance, ALaterStartHandsItsMessageToTheFirst) {
  const std::string name = test_name();
  auto first = claim_single_instance(name, "unused");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->service.has_value());

  auto later = std::async(std::launch::async, [&] { return claim_single_instance(name, std::string("a\0b", 3)); });
  auto message = one_taken_within(*first->service, std::chrono::seconds(5));
  auto outcome = later.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->handed_over);
  EXPECT_FALSE(outcome->service.has_value());
  EXPECT_EQ(message, std::string("a\0b", 3));
}

TEST(SingleInstance, TheNameIsFreeOnceReleased) {
  const std::string name = test_name();
  auto first = claim_single_instance(name, "");
  ASSERT_TRUE(first.ok() && first->service.has_value());
  first->service->release();
  EXPECT_EQ(first->service->watch_fd(), -1);

  auto next = claim_single_instance(name, "");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE(next->service.has_value());
  EXPECT_FALSE(next->handed_over);

  // Taken back while another holds it: refused; once free: held again, and a
  // later start hands its message to it.
  EXPECT_FALSE(first->service->reclaim(name).ok());
  next->service->release();
  ASSERT_TRUE(first->service->reclaim(name).ok());
  EXPECT_NE(first->service->watch_fd(), -1);
  std::thread later([&] { EXPECT_TRUE(claim_single_instance(name, "again")->handed_over); });
  const auto taken = one_taken_within(*first->service, std::chrono::seconds(10));
  later.join();
  EXPECT_EQ(taken, "again");
}

TEST(SingleInstance, SixStartsAtOnceGiveOneFirst) {
  const std::string name = test_name();
  constexpr int starts = 6;
  std::atomic<int> ready{0};
  std::atomic<int> firsts{0}, handed{0}, taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < starts; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < starts) {
      }
      auto claim = claim_single_instance(name, "start");
      if (!claim.ok()) return;
      if (claim->handed_over) ++handed;
      if (!claim->service) return;
      ++firsts;
      // The first serves the others, as the running launcher would.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (taken.load() < starts - 1 && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& message : take_within(*claim->service, std::chrono::milliseconds(100))) {
          if (message == "start") ++taken;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(firsts.load(), 1);
  EXPECT_EQ(handed.load(), starts - 1);
  EXPECT_EQ(taken.load(), starts - 1);
}

TEST(SingleInstance, ASilentConnectionNeitherHoldsTheHolderNorKeepsALaterStartWaiting) {
  const std::string name = test_name();
  // Silent peers are kept a minute here: a holder that waited on one would
  // be held that long.
  auto first = claim_single_instance(name, "", HandOverLimits{std::chrono::minutes(1), 16});
  ASSERT_TRUE(first.ok() && first->service.has_value());
  UniqueFd silent = silent_peer(name);
  ASSERT_TRUE(silent.valid());
  const auto begun = std::chrono::steady_clock::now();

  auto later = std::async(std::launch::async, [&] { return claim_single_instance(name, "real start"); });
  const auto taken = one_taken_within(*first->service, std::chrono::seconds(20));
  const auto outcome = later.get();
  EXPECT_EQ(taken, "real start");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->handed_over);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20))
      << "the holder waited on the silent peer";
  EXPECT_FALSE(closed_by_other_side(silent)) << "the silent peer was dropped before its time";
}

TEST(SingleInstance, SilentConnectionsAreDroppedInTimeAndInNumber) {
  const std::string name = test_name();
  // In time: the service's own watch wakes it when a peer's time is up, with
  // nothing else happening.
  {
    auto first = claim_single_instance(name, "", HandOverLimits{std::chrono::milliseconds(100), 16});
    ASSERT_TRUE(first.ok() && first->service.has_value());
    UniqueFd silent = silent_peer(name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!closed_by_other_side(silent) && std::chrono::steady_clock::now() < deadline) {
      EXPECT_TRUE(take_within(*first->service, std::chrono::milliseconds(200)).empty());
    }
    EXPECT_TRUE(closed_by_other_side(silent)) << "a silent peer was kept past its time";
  }
  // In number: the oldest gives way to a new one, and a real start still
  // hands over.
  auto first = claim_single_instance(name, "", HandOverLimits{std::chrono::minutes(1), 2});
  ASSERT_TRUE(first.ok() && first->service.has_value());
  std::vector<UniqueFd> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(silent_peer(name));
    EXPECT_TRUE(take_within(*first->service, std::chrono::milliseconds(200)).empty());
  }
  EXPECT_TRUE(closed_by_other_side(silent[0]));
  EXPECT_FALSE(closed_by_other_side(silent[1]));
  EXPECT_FALSE(closed_by_other_side(silent[2]));
  auto later = std::async(std::launch::async, [&] { return claim_single_instance(name, "real start"); });
  EXPECT_EQ(one_taken_within(*first->service, std::chrono::seconds(20)), "real start");
  EXPECT_TRUE(later.get()->handed_over);
}

TEST(SingleInstance, AnotherUsersHolderIsNeitherJoinedNorTrusted) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  const std::string name = test_name();
  auto first = claim_single_instance(name, "");
  ASSERT_TRUE(first.ok() && first->service.has_value());

  // A start by another user: it must not hand over to this holder (its
  // result is neither), and this holder must not take its message.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setuid(65534) != 0) ::_exit(10);
    auto claim = claim_single_instance(name, "stranger");
    if (!claim.ok()) ::_exit(11);
    ::_exit(claim->handed_over ? 12 : claim->service ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(take_within(*first->service, std::chrono::milliseconds(200)).empty());
}

}  // namespace
}  // namespace valmorin::platform
