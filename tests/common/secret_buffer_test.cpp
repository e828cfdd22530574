#include "common/secret_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/wipe_watch.h"

namespace valmorin {
namespace {

using test::WipeWatch;

TEST(SecretBuffer, EveryBlockIsZeroOverItsWholeCapacityBeforeItIsReleased) {
  WipeWatch watch;
  const char* first_block = nullptr;
  {
    SecretBuffer secret("mot de passe");
    first_block = secret.data();
    secret.reserve(4096);  // moves to a larger block: the first is wiped now
    EXPECT_EQ(secret.view(), "mot de passe");
    ASSERT_EQ(watch.wiped().size(), 1u);
    EXPECT_EQ(watch.wiped()[0].block, first_block);
    EXPECT_TRUE(watch.wiped()[0].all_zero);
  }
  ASSERT_EQ(watch.wiped().size(), 2u);
  EXPECT_EQ(watch.wiped()[1].size, 4096u);
  EXPECT_TRUE(watch.wiped()[1].all_zero);
}

TEST(SecretBuffer, ReplacingMovingAndClearingWipeTheHeldSecretOnce) {
  WipeWatch watch;
  SecretBuffer kept("ancien");
  const char* old_block = kept.data();
  SecretBuffer incoming("nouveau");
  const char* new_block = incoming.data();

  kept = std::move(incoming);  // the replaced secret is wiped; the moved one is not
  ASSERT_EQ(watch.wiped().size(), 1u);
  EXPECT_EQ(watch.wiped()[0].block, old_block);
  EXPECT_EQ(kept.view(), "nouveau");
  EXPECT_EQ(kept.data(), new_block);
  EXPECT_TRUE(incoming.empty());

  SecretBuffer copy = kept.copy();
  EXPECT_NE(copy.data(), kept.data());
  kept.clear();
  ASSERT_EQ(watch.wiped().size(), 2u);
  EXPECT_EQ(watch.wiped()[1].block, new_block);
  EXPECT_TRUE(watch.wiped()[1].all_zero);
  EXPECT_EQ(copy.view(), "nouveau");
}

TEST(SecretBuffer, AppendingGrowsWithoutLosingBytes) {
  SecretBuffer body;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string piece = std::to_string(i) + "&";
    body.append(piece);
    expected += piece;
  }
  body.append('\0');
  expected.push_back('\0');
  EXPECT_EQ(body.view(), expected);
}

// The bytes of the calling thread's vector registers: xmm0-15, and zmm16-31
// where the processor has them. All are stored before any copy that would
// use them.
std::string vector_registers() {
#if defined(__GNUC__) && defined(__x86_64__)
  alignas(64) char held[16 * 16 + 16 * 64] = {};
  const bool avx512 = __builtin_cpu_supports("avx512f");
  asm volatile(
      "movdqu %%xmm0, 0(%0)\n\tmovdqu %%xmm1, 16(%0)\n\tmovdqu %%xmm2, 32(%0)\n\tmovdqu %%xmm3, 48(%0)\n\t"
      "movdqu %%xmm4, 64(%0)\n\tmovdqu %%xmm5, 80(%0)\n\tmovdqu %%xmm6, 96(%0)\n\tmovdqu %%xmm7, 112(%0)\n\t"
      "movdqu %%xmm8, 128(%0)\n\tmovdqu %%xmm9, 144(%0)\n\tmovdqu %%xmm10, 160(%0)\n\tmovdqu %%xmm11, 176(%0)\n\t"
      "movdqu %%xmm12, 192(%0)\n\tmovdqu %%xmm13, 208(%0)\n\tmovdqu %%xmm14, 224(%0)\n\tmovdqu %%xmm15, 240(%0)"
      :
      : "r"(held)
      : "memory");
  if (avx512) {
    asm volatile(
        "vmovdqu64 %%zmm16, 0(%0)\n\tvmovdqu64 %%zmm17, 64(%0)\n\tvmovdqu64 %%zmm18, 128(%0)\n\t"
        "vmovdqu64 %%zmm19, 192(%0)\n\tvmovdqu64 %%zmm20, 256(%0)\n\tvmovdqu64 %%zmm21, 320(%0)\n\t"
        "vmovdqu64 %%zmm22, 384(%0)\n\tvmovdqu64 %%zmm23, 448(%0)\n\tvmovdqu64 %%zmm24, 512(%0)\n\t"
        "vmovdqu64 %%zmm25, 576(%0)\n\tvmovdqu64 %%zmm26, 640(%0)\n\tvmovdqu64 %%zmm27, 704(%0)\n\t"
        "vmovdqu64 %%zmm28, 768(%0)\n\tvmovdqu64 %%zmm29, 832(%0)\n\tvmovdqu64 %%zmm30, 896(%0)\n\t"
        "vmovdqu64 %%zmm31, 960(%0)"
        :
        : "r"(held + 16 * 16)
        : "memory");
  }
  return std::string(held, sizeof held);
#else
  return {};
#endif
}

// The first 8-byte piece of the secret found in the registers, or "".
std::string piece_in_registers(std::string_view secret, const std::string& registers) {
  for (std::size_t at = 0; at + 8 <= secret.size(); at += 4) {
    if (registers.find(secret.substr(at, 8)) != std::string::npos) return std::string(secret.substr(at, 8));
  }
  return {};
}

// A library copy leaves the last bytes it moved in the vector registers; a
// thread started next inherits them and stores them on its stack at its first
// lazy binding or signal, where no wipe reaches.
TEST(SecretBuffer, CopyingLeavesNoPieceOfTheSecretInTheVectorRegisters) {
  std::string text;
  for (int i = 0; text.size() < 155; ++i) text += "Секрет" + std::to_string(i);
  text.resize(155);
  std::string registers;

  SecretBuffer made(text);
  registers = vector_registers();
  EXPECT_EQ(piece_in_registers(text, registers), "") << "made from a text";

  SecretBuffer appended;
  appended.append(text);
  registers = vector_registers();
  EXPECT_EQ(piece_in_registers(text, registers), "") << "appended";

  SecretBuffer copied = made.copy();
  registers = vector_registers();
  EXPECT_EQ(piece_in_registers(text, registers), "") << "copied";

  made.reserve(4096);
  registers = vector_registers();
  EXPECT_EQ(piece_in_registers(text, registers), "") << "moved to a larger block";
  EXPECT_EQ(made.view(), text);
  EXPECT_EQ(copied.view(), text);
  EXPECT_EQ(appended.view(), text);
}

// A thread starts with the registers of the thread that made it: one made
// just after a secret's copy must not begin with a piece of it.
TEST(SecretBuffer, AThreadStartedAfterACopyInheritsNoPieceOfTheSecret) {
  std::string text;
  for (int i = 0; text.size() < 155; ++i) text += "Пароль" + std::to_string(i);
  text.resize(155);
  std::string inherited;
  SecretBuffer secret(text);
  std::thread([&inherited] { inherited = vector_registers(); }).join();
  EXPECT_EQ(piece_in_registers(text, inherited), "");
  EXPECT_EQ(secret.view(), text);
}

}  // namespace
}  // namespace valmorin
