#pragma once
// Overwriting memory that held a secret before it is released: the one wipe
// that the wiping buffers, the wiping JSON values and libcurl's memory use.
#include <cstddef>

namespace valmorin {

// Zeros over the whole block, in a way the compiler cannot leave out.
void wipe_memory(void* block, std::size_t size);

// Zeros the processor's vector registers of the calling thread, which a
// library copy leaves holding the last bytes it moved. A thread started next
// inherits them and the first lazy binding of a symbol, or a signal, stores
// them on its stack, where nothing wipes them: called after a secret's copy.
void clear_vector_registers();

// Test hook: called with each block just after it was wiped and before it is
// released, so a test can see that every byte is zero. From any thread.
using WipeObserver = void (*)(const char* block, std::size_t size);
void set_wipe_observer(WipeObserver observer);

}  // namespace valmorin
