/*
 * Checks the lower-case hex form of a digest, and that a Sha256 fed its input in pieces ends with
 * the same digest as OpenSSL's one-shot SHA256 over the whole buffer.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

namespace valmorin {
namespace {

TEST(HexLower, TwoLowercaseDigitsPerByte) {
  Sha256Digest digest;
  digest.fill(0xAB);
  std::string ab;
  for (int i = 0; i < 32; ++i) ab += "ab";
  EXPECT_EQ(hex_lower(digest), ab);
  digest.fill(0);
  EXPECT_EQ(hex_lower(digest), std::string(64, '0'));
  // Byte i is i*8, so the text runs 00, 08, 10 and so on, up to f8 for byte 31 (248).
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(i * 8);
  EXPECT_EQ(hex_lower(digest), "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 31);
  Sha256Digest expected;
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), expected.data());

  auto hash = Sha256::create();
  ASSERT_TRUE(hash.ok()) << hash.error();
  // Steps of 7777 bytes give 12 full pieces and a last piece of 6676 bytes, which the min keeps
  // inside the data.
  for (std::size_t at = 0; at < data.size(); at += 7777) {
    ASSERT_TRUE(hash->update(data.data() + at, std::min<std::size_t>(7777, data.size() - at)).ok());
  }
  auto digest = hash->finish();
  ASSERT_TRUE(digest.ok()) << digest.error();
  EXPECT_EQ(*digest, expected);
}

}  // namespace
}  // namespace valmorin
