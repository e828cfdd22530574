/*
 * Tests verifying a base64 signature over exact content bytes with a base64 public key text. The
 * key text is decoded and checked first, then the signature is decoded, its size checked and the
 * signature verified. Each stage fails with its own French message, and a signature that does not
 * match gives the shared refusal text. verify_signature uses the built-in key, whose text must
 * equal the test signing key's public key plus CRLF.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/base64.h"
#include "common/text.h"
#include "update/update_public_key.h"
#include "support/hex_bytes.h"
#include "support/test_keys.h"

namespace valmorin {
namespace {

const std::string REFUSAL =
    "La signature de la liste de fichiers est invalide : mise à jour refusée par sécurité.";

// Multi-line content, so swapping line endings changes the signed bytes.
const std::string CONTENT =
    "{\n  \"format\": 1,\n  \"version\": \"2026.04\",\n  \"files\": [\n"
    "    {\"p\": \"data/maps/1.swf\", \"s\": 3, \"h\": \"00\"}\n  ]\n}\n";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // Skipping past the inserted text keeps "\n" to "\r\n" from matching its own output again and
  // looping.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class SignatureTest : public ::testing::Test {
 protected:
  test::TestKeys keys_ = test::TestKeys::generate();
  // The trailing CRLF matches the built-in key's format, which checks that key text is trimmed.
  std::string key_text_ = keys_.public_key_text() + "\r\n";
  std::string signature_ = keys_.signature_text(CONTENT);
};

TEST_F(SignatureTest, SignatureWithSurroundingWhiteSpaceVerifies) {
  // ASCII and non-ASCII white space around the signature is trimmed before decoding.
  for (const std::string& text : {signature_, signature_ + "\r\n", " \t" + signature_ + "\n\n",
                                  "\xC2\xA0" + signature_ + "\xE3\x80\x80"}) {
    auto verdict = verify_signature_with_key(key_text_, CONTENT, text);
    EXPECT_TRUE(verdict.ok()) << verdict.error();
  }
}

struct SignatureCase {
  const char* name;
  std::function<std::string(const std::string&)> text;  // from the good signature text
  std::string message;
};

TEST_F(SignatureTest, DamagedSignatureTextsAreNamed) {
  // Decoder errors are passed through after "signature illisible : ". 64 bytes encode as 88
  // symbols ending "==", so 86 symbols lack padding. Empty, 48 and 65 bytes all fail the size
  // check.
  const SignatureCase cases[] = {
      {"split over two lines",
       [](const std::string& s) { return s.substr(0, 4) + "\r\n" + s.substr(4); },
       "signature illisible : Invalid symbol 13, offset 4."},
      {"86 symbols without ==", [](const std::string& s) { return s.substr(0, 86); },
       "signature illisible : Invalid padding"},
      // U+FFFD, bytes 239 191 189, stands for the stray byte
      {"not UTF-8",
       [](const std::string& s) { return utf8_lossy(s.substr(0, 10) + "\xC3" + s.substr(10)); },
       "signature illisible : Invalid symbol 239, offset 10."},
      {"byte-order mark", [](const std::string& s) { return "\xEF\xBB\xBF" + s; },
       "signature illisible : Invalid symbol 239, offset 0."},
      {"48 bytes",
       [](const std::string&) { return base64_encode(std::vector<unsigned char>(48, 7)); },
       "signature de taille inattendue"},
      {"empty", [](const std::string&) { return std::string(" \r\n"); },
       "signature de taille inattendue"},
      {"65 bytes",
       [](const std::string&) { return base64_encode(std::vector<unsigned char>(65, 7)); },
       "signature de taille inattendue"},
  };
  for (const auto& c : cases) {
    auto verdict = verify_signature_with_key(key_text_, CONTENT, c.text(signature_));
    ASSERT_FALSE(verdict.ok()) << c.name;
    EXPECT_EQ(verdict.error(), c.message) << c.name;
  }
}

// The exact bytes are signed: any other bytes, or another key, are refused.
TEST_F(SignatureTest, OtherContentOrKeyIsRefused) {
  EXPECT_EQ(REFUSAL.size(), 89u);
  const std::string other_signature = test::TestKeys::generate().signature_text(CONTENT);
  std::string flipped = signature_;
  // Setting index 10 to a different letter always changes the signature text while keeping it
  // valid base64.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // CRLF line endings, a leading byte-order mark, a dropped final newline, an altered signature
  // and a stranger's signature all give the same refusal.
  const std::pair<std::string, std::string> cases[] = {
      {replace_all(CONTENT, "\n", "\r\n"), signature_},
      {"\xEF\xBB\xBF" + CONTENT, signature_},
      {CONTENT.substr(0, CONTENT.size() - 1), signature_},
      {CONTENT, flipped},
      {CONTENT, other_signature},
  };
  for (const auto& [content, signature] : cases) {
    auto verdict = verify_signature_with_key(key_text_, content, signature);
    ASSERT_FALSE(verdict.ok()) << content;
    EXPECT_EQ(verdict.error(), REFUSAL) << content;
  }
}

// The key is checked before the signature is even read.
TEST(SignatureKey, DamagedKeysAreNamed) {
  // 44 symbols ending "==" decode to 31 bytes, and the empty key to 0, so both fail the size
  // check. The decodable bad key fails in the point decoding.
  const std::pair<std::string, std::string> keys[] = {
      {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA*=\r\n",
       "clé publique illisible : Invalid symbol 42, offset 42."},
      {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n",
       "clé publique illisible : Invalid padding"},
      {"\xEF\xBB\xBF"
       "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
       "clé publique illisible : Invalid symbol 239, offset 0."},
      {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\r\n", "clé publique de taille inattendue"},
      {"", "clé publique de taille inattendue"},
      // y = 2 gives no point of the curve.
      {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n",
       "clé publique invalide : signature error: Cannot decompress Edwards point"},
  };
  for (const auto& [key, message] : keys) {
    // The signature text is undecodable, so each message shows the key was rejected before the
    // signature was read.
    auto verdict = verify_signature_with_key(key, CONTENT, "not base64!");
    ASSERT_FALSE(verdict.ok()) << key;
    EXPECT_EQ(verdict.error(), message) << key;
  }
}

// No small-order check: the identity key with R = identity and S = 0 passes.
TEST(SignatureKey, IdentityKeyIsNotRefused) {
  const auto identity =
      test::hex_bytes("0100000000000000000000000000000000000000000000000000000000000000");
  std::vector<unsigned char> signature = identity;
  // Appends 32 zero bytes for S after the 32 bytes of R, making 64.
  signature.resize(64, 0);
  auto verdict =
      verify_signature_with_key(base64_encode(identity), CONTENT, base64_encode(signature));
  EXPECT_TRUE(verdict.ok()) << verdict.error();
}

TEST(BuiltInKey, IsBase64TextWithCrLfAndChecksTheBuildsSignatures) {
  // 44 base64 symbols with one "=" carry 32 bytes, followed by "\r\n".
  ASSERT_EQ(UPDATE_PUBLIC_KEY.size(), 46u);
  EXPECT_EQ(UPDATE_PUBLIC_KEY.substr(44), "\r\n");

  // A signature from a freshly generated key is refused by the built-in key.
  auto stranger = verify_signature(CONTENT, test::TestKeys::generate().signature_text(CONTENT));
  ASSERT_FALSE(stranger.ok());
  EXPECT_EQ(stranger.error(), REFUSAL);

  // The test programs trust their own key in place of the built-in one.
  auto dev_keys = test::TestKeys::from_pem_file(std::string(VALMORIN_TEST_SIGNING_KEY));
  ASSERT_TRUE(dev_keys.ok()) << dev_keys.error();
  // Test builds embed the development signing key, so the build's own signatures verify under
  // verify_signature.
  EXPECT_EQ(dev_keys->public_key_text() + "\r\n", UPDATE_PUBLIC_KEY);
  auto verdict = verify_signature(CONTENT, dev_keys->signature_text(CONTENT) + "\n");
  EXPECT_TRUE(verdict.ok()) << verdict.error();
}

}  // namespace
}  // namespace valmorin
