#pragma once
#include <cstddef>
#include <functional>

#include "common/result.h"

namespace valmorin::platform {

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits
// until it has finished. Fails with the system's text when the thread cannot
// be started.
Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work);

}  // namespace valmorin::platform
