#pragma once
// Getting work onto the thread that runs the GTK main loop: GTK and WebKit
// may only be used there.
#include <functional>
#include <future>
#include <utility>

namespace valmorin::gtk {

// Marks the calling thread as the main thread; called once, before the loop.
void mark_main_thread();
bool on_main_thread();

// Queued to the main loop, even when called on the main thread (for work
// that must not run inside the current signal handler).
void queue_on_main(std::function<void()> work);

// At once on the main thread, otherwise queued.
void run_on_main(std::function<void()> work);

// Runs the work on the main thread and waits for its result.
template <class T>
T call_on_main(std::function<T()> work) {
  if (on_main_thread()) return work();
  std::promise<T> result;
  std::future<T> future = result.get_future();
  queue_on_main([&] { result.set_value(work()); });
  return future.get();
}

}  // namespace valmorin::gtk
