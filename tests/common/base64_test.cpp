#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace valmorin {
namespace {

std::vector<unsigned char> bytes_of(std::string_view text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(Base64, StandardVectorsBothWays) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(plain)) << encoded;
  }
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  std::vector<unsigned char> all;
  for (int b = 255; b >= 0; --b) all.push_back(static_cast<unsigned char>(b));
  for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{254},
                             std::size_t{255}, std::size_t{256}}) {
    const std::vector<unsigned char> input(all.begin(), all.begin() + static_cast<long>(length));
    auto decoded = base64_decode(base64_encode(input));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, input) << length;
  }
}

struct Fault {
  std::string input;
  std::string message;
};

// Which fault is named depends on the order of the checks; each case pins it.
TEST(Base64, FaultsAreNamedExactly) {
  const Fault faults[] = {
      // a byte outside the alphabet
      {"Zg*=", "Invalid symbol 42, offset 2."},
      {"Zm9v-A==", "Invalid symbol 45, offset 4."},
      {"Zm9v_w==", "Invalid symbol 95, offset 4."},
      {"Zm\n9v", "Invalid symbol 10, offset 2."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm*v\n", "Invalid symbol 10, offset 4."},  // a stray last byte is named first
      {"Zm9vYmFy\r\n", "Invalid symbol 13, offset 8."},
      {"\xEF\xBF\xBDZm9v", "Invalid symbol 239, offset 0."},
      // "=" where it may not stand
      {"=Zg=", "Invalid symbol 61, offset 0."},
      {"Z=g=", "Invalid symbol 61, offset 1."},
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"ZgZg==", "Invalid symbol 61, offset 4."},
      {"Zm9vZ===", "Invalid symbol 61, offset 5."},
      {"Zm9v=", "Invalid symbol 61, offset 4."},
      {"Zg===", "Invalid symbol 61, offset 2."},
      {"Zg=g", "Invalid symbol 61, offset 2."},       // a symbol after padding
      {"Zm9vZg=\n", "Invalid symbol 61, offset 6."},  // names the padding, not the line feed
      // lengths no group can have
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      // missing or non-canonical padding
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zm9vYg", "Invalid padding"},
      // unused bits of the last symbol
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vZm/=", "Invalid last symbol 47, offset 6."},
  };
  for (const auto& f : faults) {
    auto decoded = base64_decode(f.input);
    ASSERT_FALSE(decoded.ok()) << f.input;
    EXPECT_EQ(decoded.error(), f.message) << f.input;
  }
}

}  // namespace
}  // namespace valmorin
