#include "common/secret_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace valmorin {
namespace {

// The command writer sizes its buffer first and relies on this.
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
