#pragma once
// libcurl's memory: every block it releases or moves elsewhere is first
// overwritten with zeros over its whole allocation (the heap's usable size,
// not only what was asked for), so that no request or answer that carried a
// secret (a form with a password or an access token, a sign-in answer) is
// left behind in the heap.
#include <cstddef>

namespace valmorin::platform {

// Starts libcurl with these memory functions. libcurl keeps the functions of
// its first start, so this comes before any other use of libcurl in the
// process: first thing in the process entry and in a test program's main.
// False when libcurl cannot start; its users then report their own failure.
bool start_curl_with_wiping_memory();

// The functions handed to libcurl (malloc, free, realloc, strdup, calloc).
namespace wiping_heap {
void* allocate(std::size_t size);
void release(void* block);
void* resize(void* block, std::size_t size);
char* duplicate(const char* text);
void* allocate_zeroed(std::size_t count, std::size_t size);
}  // namespace wiping_heap

}  // namespace valmorin::platform
