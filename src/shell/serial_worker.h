#pragma once
// One thread that runs the work it is given, in order, away from the main
// loop: long work the page asks for (decoding a picture, its pixels) must not
// hold the window, and one thread bounds what a page can start at once.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace valmorin {

class SerialWorker {
 public:
  SerialWorker() = default;
  // Waits for the work under way; work not started is dropped (with whatever
  // it holds: a dropped call's reply then rejects by itself).
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. The thread starts with the first work. Work must not throw.
  void post(std::function<void()> work);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace valmorin
