/*
 * Tests Ed25519 signature checks and the key point check through two helpers that hand raw vectors
 * over as fixed-size key and signature views. Published vectors must verify, and flipping one bit
 * of the signature, the message or the key must make each of them fail. A scalar equal to S plus L
 * is refused. A small-order identity key with an identity R still verifies, as the cofactorless
 * equation allows. The point check is run on encodings chosen to show sign-bit clearing and
 * reduction modulo p.
 */
#include "common/ed25519.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_bytes.h"

namespace valmorin {
namespace {

using test::hex_bytes;

bool verify(const std::vector<unsigned char>& key, const std::vector<unsigned char>& message,
            const std::vector<unsigned char>& signature) {
  // Only the data pointers are passed on, so callers must supply at least ED25519_KEY_SIZE and
  // ED25519_SIGNATURE_SIZE bytes.
  return ed25519_verify(Ed25519Key(key.data(), ED25519_KEY_SIZE), message,
                        Ed25519Signature(signature.data(), ED25519_SIGNATURE_SIZE));
}

bool is_point(const std::vector<unsigned char>& key) {
  return ed25519_key_is_point(Ed25519Key(key.data(), ED25519_KEY_SIZE));
}

struct Vector {
  const char* name;
  const char* key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1.
const Vector RFC_VECTORS[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
     "c6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431"
     "e0303dca179c138ac17ad9bef1177331a704"},
};

TEST(Ed25519, RfcVectorsVerifyAndAnyFlippedBitFails) {
  for (const auto& v : RFC_VECTORS) {
    const auto key = hex_bytes(v.key);
    const auto message = hex_bytes(v.message);
    const auto signature = hex_bytes(v.signature);
    EXPECT_TRUE(is_point(key)) << v.name;
    EXPECT_TRUE(verify(key, message, signature)) << v.name;

    // Bits 0 and 255 lie in the first 32 bytes, R, and bits 256 and 511 in the last 32, S.
    for (std::size_t bit : {0u, 255u, 256u, 511u}) {  // in R and in S
      auto damaged = signature;
      // bit / 8 picks the byte and bit % 8 the bit. For example, bit 256 flips mask 0x01 of byte
      // 32, and bit 255 flips mask 0x80 of byte 31.
      damaged[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
      EXPECT_FALSE(verify(key, message, damaged)) << v.name << " signature bit " << bit;
    }
    auto other_message = message;
    // An empty message has no byte to flip, so a zero byte is appended instead, which changes its
    // length.
    if (other_message.empty())
      other_message.push_back(0);
    else
      other_message[0] ^= 1;
    EXPECT_FALSE(verify(key, other_message, signature)) << v.name;
    auto other_key = key;
    // Flipping bit 0 of the key gives a different key, which must not verify the same signature.
    other_key[0] ^= 1;
    EXPECT_FALSE(verify(other_key, message, signature)) << v.name;
  }
}

// S + L signs the same equation as S but is not the canonical scalar.
TEST(Ed25519, NonCanonicalScalarIsRefused) {
  const auto key = hex_bytes(RFC_VECTORS[0].key);
  const auto s_plus_l = hex_bytes(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901554c8c7872aa064e049dbb3013fb"
      "f29380d25bf5f0595bbe24655141438e7a101b");
  EXPECT_FALSE(verify(key, {}, s_plus_l));
}

// Cofactorless verification makes no small-order check: with the identity as
// key and as R, and S = 0, [0]B - [k]A is the identity for every message.
TEST(Ed25519, SmallOrderKeyIsNotRefused) {
  const auto identity =
      hex_bytes("0100000000000000000000000000000000000000000000000000000000000000");
  std::vector<unsigned char> signature = identity;
  // The 32-byte identity encoding serves as R, and resize appends 32 zero bytes as S.
  signature.resize(ED25519_SIGNATURE_SIZE, 0);
  EXPECT_TRUE(is_point(identity));
  for (const std::string message : {"", "abc", "any message at all"}) {
    EXPECT_TRUE(
        verify(identity, std::vector<unsigned char>(message.begin(), message.end()), signature))
        << message;
  }
}

TEST(Ed25519, PointCheckClearsTheSignBitAndReducesModP) {
  const std::pair<const char*, bool> keys[] = {
      {"0100000000000000000000000000000000000000000000000000000000000000", true},   // identity
      {"0000000000000000000000000000000000000000000000000000000000000000", true},   // y = 0
      {"0200000000000000000000000000000000000000000000000000000000000000", false},  // y = 2
      {"0200000000000000000000000000000000000000000000000000000000000080", false},  // y = 2, sign
      {"0300000000000000000000000000000000000000000000000000000000000080", true},   // y = 3, sign
      {"0700000000000000000000000000000000000000000000000000000000000000", false},  // y = 7
      {"efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},  // p + 2
      {"f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},   // p + 3
  };
  // Each encoding's point check must give the expected result listed beside it.
  for (const auto& [hex, expected] : keys) EXPECT_EQ(is_point(hex_bytes(hex)), expected) << hex;
}

}  // namespace
}  // namespace valmorin
