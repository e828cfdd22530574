/*
 * Checks three things about SerialWorker. Posted work runs in posting order on one thread that is
 * not the caller's. Destroying the worker lets the running work finish and releases whatever
 * queued work captured. Bounds limit how many items and how many declared bytes may wait, counting
 * the running item, and that room comes back once the work has run. Waits use promises with
 * 30-second limits rather than timed sleeps; the one sleep keeps work running while the worker is
 * destroyed.
 */
#include "shell/serial_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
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
      // The lambda captures the locals by reference; they are declared before the worker, so they
      // outlive it and its thread.
      ASSERT_TRUE(worker.post([&, i] {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        if (i == 49) done.set_value();
      }));
    }
    // Waiting for item 49 inside the block makes sure the work has run before the worker is
    // destroyed and the vectors are read.
    ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  for (const auto& id : threads) {
    // Every id must equal the first (a single thread) and differ from the test's own thread.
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
    ASSERT_TRUE(worker.post([&] {
      started.set_value();
      // The sleep keeps this work running while the block ends, so the test sees whether
      // destruction waits for it.
      std::this_thread::sleep_for(100ms);
      finished = true;
    }));
    // This work only holds a copy of `held`; whether it runs or is dropped, the count must fall
    // back to 1.
    ASSERT_TRUE(worker.post([held] {}));
    // Waiting for the start makes the first work the running one, not a queued one, when the
    // worker is destroyed.
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(held.use_count(), 1);  // run or dropped, what the later work held is released
}

// Work held on the worker until the test lets it go.
class HeldWork {
 public:
  // The returned work captures `this`, so the HeldWork must outlive the worker. It blocks until
  // release(), staying the running item. Each promise can be set once, so one HeldWork serves one
  // work.
  std::function<void()> work() {
    return [this] {
      started_.set_value();
      released_.get_future().wait();
    };
  }
  void wait_started() { ASSERT_EQ(started_.get_future().wait_for(30s), std::future_status::ready); }
  void release() { released_.set_value(); }

 private:
  std::promise<void> started_, released_;
};

TEST(SerialWorker, WhatWaitsBehindSlowWorkIsBoundedAndItsRoomComesBackOnceRun) {
  struct Case {
    const char* what;
    SerialWorker::Bounds bounds;
    std::uint64_t held_bytes;                 // what the slow work declares
    std::vector<std::uint64_t> asked;        // then posted behind it, in order
    std::vector<bool> taken;
  };
  constexpr std::uint64_t MiB = 1 << 20;
  // Worked example for the first case: 15 MiB are running, and three more of 15 MiB make 60. A
  // fourth would make 75, which is over 64, so it is refused. Then 4 MiB makes exactly 64 and
  // fits, and 0 fits too. In the item case the bound 3 covers the running item plus two queued
  // ones. In the last case, 1 held byte plus the largest value would wrap past zero.
  const Case cases[] = {
      {"bytes: the running work counts, the first that does not fit is refused and a smaller one still fits",
       {100, 64 * MiB}, 15 * MiB, {15 * MiB, 15 * MiB, 15 * MiB, 15 * MiB, 4 * MiB, 0}, {true, true, true, false, true, true}},
      {"bytes: one larger than the bound on its own", {100, 64 * MiB}, 0, {64 * MiB + 1, 64 * MiB}, {false, true}},
      {"items: the bound counts the running one", {3, 64 * MiB}, 0, {0, 0, 0, 0}, {true, true, false, false}},
      {"bytes that would wrap the count", {100, ~std::uint64_t{0}}, 1, {~std::uint64_t{0}}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> ran{0};
    auto dropped_holds = std::make_shared<int>(0);
    HeldWork slow;
    {
      SerialWorker worker(c.bounds);
      ASSERT_TRUE(worker.post(slow.work(), c.held_bytes));
      slow.wait_started();
      for (std::size_t i = 0; i < c.asked.size(); ++i) {
        // Each posted lambda copies dropped_holds, so the use count shows how many posted works
        // are still held.
        EXPECT_EQ(worker.post([&ran, dropped_holds] { ++ran; }, c.asked[i]), c.taken[i]) << "call " << i;
      }
      // A refused work is let go at once, with what it held.
      const auto taken = static_cast<long>(std::count(c.taken.begin(), c.taken.end(), true));
      // One count belongs to the local, plus one per accepted work still queued; refused ones must
      // already be gone.
      EXPECT_EQ(dropped_holds.use_count(), 1 + taken);
      slow.release();
      // Once the queue has drained, all of the room is back: the same calls fit again.
      std::promise<void> drained;
      // The queue may still be full of earlier items, for example in the 3-item case, so this post
      // is retried until it fits.
      for (;;) {
        if (worker.post([&drained] { drained.set_value(); })) break;
        std::this_thread::yield();
      }
      // The work runs in order, so `drained` being set means every earlier accepted work has run.
      ASSERT_EQ(drained.get_future().wait_for(30s), std::future_status::ready);
      EXPECT_EQ(ran.load(), taken);
      // Posting the largest size asked again, capped at 64 MiB, fits only if all the bytes were
      // given back.
      EXPECT_TRUE(worker.post([] {}, std::min(c.bounds.most_bytes, std::uint64_t{64} * MiB)));
    }
  }
}

}  // namespace
}  // namespace valmorin
