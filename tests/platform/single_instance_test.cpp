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

namespace valmorin::platform {
namespace {

// A name of its own for each test, so a running launcher is never involved.
std::string test_name() {
  static std::atomic<int> counter{0};
  return "valmorin-test." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// Waits up to the time-out for a start and takes it.
std::optional<std::string> take_within(SingleInstanceService& service, std::chrono::milliseconds timeout) {
  pollfd watched{service.watch_fd(), POLLIN, 0};
  if (::poll(&watched, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
  return service.take_second_start();
}

TEST(SingleInstance, ALaterStartHandsItsMessageToTheFirst) {
  const std::string name = test_name();
  auto first = claim_single_instance(name, "unused");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->service.has_value());

  auto later = std::async(std::launch::async, [&] { return claim_single_instance(name, std::string("a\0b", 3)); });
  auto message = take_within(*first->service, std::chrono::seconds(5));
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
  std::optional<std::string> taken;
  std::thread later([&] { EXPECT_TRUE(claim_single_instance(name, "again")->handed_over); });
  pollfd waiting{first->service->watch_fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 10000), 1);
  taken = first->service->take_second_start();
  later.join();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, "again");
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
        if (take_within(*claim->service, std::chrono::milliseconds(100)) == "start") ++taken;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(firsts.load(), 1);
  EXPECT_EQ(handed.load(), starts - 1);
  EXPECT_EQ(taken.load(), starts - 1);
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
  EXPECT_EQ(take_within(*first->service, std::chrono::milliseconds(200)), std::nullopt);
}

}  // namespace
}  // namespace valmorin::platform
