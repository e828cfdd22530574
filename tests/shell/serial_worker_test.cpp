#include "shell/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace valmorin {
namespace {

using namespace std::chrono_literals;

TEST(SerialWorker, RunsTheWorkInOrderOnOneThreadOfItsOwn) {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::promise<void> done;
  {
    SerialWorker worker;
    for (int i = 0; i < 50; ++i) {
      worker.post([&, i] {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        if (i == 49) done.set_value();
      });
    }
    ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto& id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(SerialWorker, GoneItHasFinishedTheWorkUnderWayAndLetGoOfTheRest) {
  std::promise<void> started;
  std::atomic<bool> finished{false};
  auto held = std::make_shared<int>(0);
  {
    SerialWorker worker;
    worker.post([&] {
      started.set_value();
      std::this_thread::sleep_for(100ms);
      finished = true;
    });
    worker.post([held] {});
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(held.use_count(), 1);  // run or dropped, what the later work held is released
}

}  // namespace
}  // namespace valmorin
