#include "common/secret_buffer.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace valmorin
