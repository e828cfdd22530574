#pragma once
// Overwriting memory that held a secret before it is released: the one wipe
// that the wiping buffers, the wiping JSON values and libcurl's memory use.
#include <cstddef>

namespace valmorin {

// Zeros over the whole block, in a way the compiler cannot leave out.
void wipe_memory(void* block, std::size_t size);

// Zeros in the calling thread's vector registers. The C library's copy
// routines move a secret through them, and they stay there until something
// else uses them: a thread started next inherits them, and a lazily bound
// call or a signal saves them on a stack, beyond any buffer's wipe. Called
// after a secret's copy and at the end of each task.
void clear_vector_registers();

// Test hook: called with each block just after it was wiped and before it is
// released, so a test can see that every byte is zero. From any thread.
using WipeObserver = void (*)(const char* block, std::size_t size);
void set_wipe_observer(WipeObserver observer);

}  // namespace valmorin
