/*
 * Checks that clear_vector_registers leaves vector registers zero. A 0xA5 pattern is loaded into
 * the first and the last register, the function runs, and both registers are stored into a buffer
 * pre-filled with 0xFF, which must then be all zero. The AVX-512 path runs only where the
 * processor reports avx512f, and the SSE path runs otherwise. On other architectures no test is
 * built.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "common/wipe.h"

namespace valmorin {
namespace {

#if defined(__x86_64__)
// Fills the widest registers the processor has, the last ones included (the
// C library's copies use those), then reads them back after the clear.
[[gnu::noinline, gnu::target("avx512f")]] void fill_and_clear_avx512(std::array<std::uint8_t, 128>& after) {
  std::array<std::uint8_t, 64> pattern;
  pattern.fill(0xA5);
  asm volatile("vmovdqu64 (%0), %%zmm0\n\tvmovdqu64 (%0), %%zmm31" ::"r"(pattern.data()) : "memory");
  clear_vector_registers();
  // zmm31 is stored at offset 64, so the 128-byte buffer holds both 64-byte registers.
  asm volatile("vmovdqu64 %%zmm0, (%0)\n\tvmovdqu64 %%zmm31, 64(%0)" ::"r"(after.data()) : "memory");
}

[[gnu::noinline]] void fill_and_clear_sse(std::array<std::uint8_t, 32>& after) {
  std::array<std::uint8_t, 16> pattern;
  pattern.fill(0xA5);
  asm volatile("movdqu (%0), %%xmm0\n\tmovdqu (%0), %%xmm15" ::"r"(pattern.data()) : "memory");
  clear_vector_registers();
  // xmm15 is stored at offset 16, so the 32-byte buffer holds both 16-byte registers.
  asm volatile("movdqu %%xmm0, (%0)\n\tmovdqu %%xmm15, 16(%0)" ::"r"(after.data()) : "memory");
}

TEST(ClearVectorRegisters, LeavesNoByteOfWhatTheRegistersHeld) {
  if (__builtin_cpu_supports("avx512f")) {
    std::array<std::uint8_t, 128> after;
    // Pre-filling with 0xFF means a zero can only come from the stores after the clear.
    after.fill(0xFF);
    fill_and_clear_avx512(after);
    for (auto byte : after) ASSERT_EQ(byte, 0);
  } else {
    std::array<std::uint8_t, 32> after;
    after.fill(0xFF);
    fill_and_clear_sse(after);
    for (auto byte : after) ASSERT_EQ(byte, 0);
  }
}
#endif

}  // namespace
}  // namespace valmorin
