#pragma once
// Waits for something that no event announces (a file a child writes, a lock
// another thread waits on) by looking again every few milliseconds.
#include <chrono>
#include <thread>

namespace valmorin::test {

template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace valmorin::test
