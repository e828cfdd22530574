#include "common/secret_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace valmorin {
namespace {

TEST(SecretBuffer, KeepsEveryByteAcrossGrowthAndMoves) {
  SecretBuffer buffer(std::string_view("mot", 3));
  std::string expected = "mot";
  for (int i = 0; i < 200; ++i) {
    const std::string piece(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
    buffer.append(piece);
    expected += piece;
  }
  buffer.push_back('\0');
  expected.push_back('\0');
  EXPECT_EQ(buffer.view(), expected);

  SecretBuffer moved(std::move(buffer));
  EXPECT_EQ(moved.view(), expected);
  EXPECT_TRUE(buffer.empty());  // NOLINT(bugprone-use-after-move): a moved-from buffer holds nothing
  SecretBuffer replaced("ancien");
  replaced = std::move(moved);
  EXPECT_EQ(replaced.view(), expected);
  replaced.clear();
  EXPECT_EQ(replaced.size(), 0u);
  EXPECT_EQ(replaced.data(), nullptr);
}

TEST(SecretBuffer, AReservedBufferTakesItsBytesWithoutMovingThem) {
  SecretBuffer buffer;
  buffer.reserve(64);
  buffer.append("x");
  const char* first = buffer.data();
  buffer.append(std::string(63, 'y'));
  EXPECT_EQ(buffer.data(), first);
  EXPECT_EQ(buffer.size(), 64u);
}

}  // namespace
}  // namespace valmorin
