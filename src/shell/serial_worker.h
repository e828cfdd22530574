#pragma once
// One thread that runs the work it is given, in order, away from the main
// loop: long work the page asks for (decoding a picture, its pixels) must not
// hold the window, and one thread bounds what a page can start at once. What
// waits for it is bounded too: the page may ask faster than it is served.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace valmorin {

class SerialWorker {
 public:
  // The most work items, and the most bytes they declare, taken and not yet
  // finished (waiting or running).
  struct Bounds {
    std::size_t most_items = std::numeric_limits<std::size_t>::max();
    std::uint64_t most_bytes = std::numeric_limits<std::uint64_t>::max();
  };

  SerialWorker() = default;
  explicit SerialWorker(Bounds bounds) : bounds_(bounds) {}
  // Waits for the work under way; work not started is dropped (with whatever
  // it holds: a dropped call's reply then rejects by itself).
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. `bytes` is what the work holds until it has run. False when
  // taking it would pass the bounds: the work is then dropped unrun, on the
  // caller's thread. The thread starts with the first work. Work must not throw.
  [[nodiscard]] bool post(std::function<void()> work, std::uint64_t bytes = 0);

 private:
  struct Item {
    std::function<void()> work;
    std::uint64_t bytes = 0;
  };
  void run();

  const Bounds bounds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::size_t items_taken_ = 0;  // waiting or running
  std::uint64_t bytes_taken_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace valmorin
