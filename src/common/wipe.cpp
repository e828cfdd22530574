/*
 * Wipes memory through OPENSSL_cleanse, then passes each wiped block to an optional test observer.
 * Separately, on x86-64 with a GCC-compatible compiler, it zeros the SIMD registers, choosing
 * AVX-512, AVX or SSE instructions by what the CPU reports. The observer is one global atomic
 * function pointer that can be set at any time and is read on each wipe.
 */
#include "common/wipe.h"

#include <openssl/crypto.h>

#include <atomic>

namespace valmorin {

namespace {

// Null means no observer; only the pointer itself is shared between threads.
std::atomic<WipeObserver> wipe_observer{nullptr};

}  // namespace

void wipe_memory(void* block, std::size_t size) {
  // Null or zero-size blocks are skipped entirely, and the observer is not called for them.
  if (block == nullptr || size == 0) return;
  OPENSSL_cleanse(block, size);
  if (auto observer = wipe_observer.load(std::memory_order_relaxed)) observer(static_cast<const char*>(block), size);
}

void clear_vector_registers() {
#if defined(__GNUC__) && defined(__x86_64__)
  // glibc's copies use the 16 extra registers of AVX-512 (untouched by
  // vzeroall) where they can, and xmm/ymm 0-15 otherwise.
  static const bool avx = __builtin_cpu_supports("avx");
  // Function-local statics, so the CPU is queried once, on the first call.
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  // zmm16-31 exist only with AVX-512, and vzeroall below does not reach them.
  if (avx512) {
    asm volatile(
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
            : "memory");
  }
  // vzeroall clears ymm0-15 whole; without AVX, pxor clears xmm0-15. The clobber lists tell the
  // compiler those registers changed.
  if (avx) {
    asm volatile("vzeroall" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                       "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory");
  } else {
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
              "xmm12", "xmm13", "xmm14", "xmm15", "memory");
  }
#endif
}

void set_wipe_observer(WipeObserver observer) { wipe_observer.store(observer); }

}  // namespace valmorin
