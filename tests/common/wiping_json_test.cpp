#include "common/wiping_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/wipe_watch.h"

namespace valmorin {
namespace {

using test::WipeWatch;
using test::WipedBlock;

// Blocks large enough to have held the whole secret.
std::size_t blocks_of_at_least(const std::vector<WipedBlock>& wiped, std::size_t size) {
  const auto large = [&](const WipedBlock& w) { return w.size >= size; };
  return static_cast<std::size_t>(std::count_if(wiped.begin(), wiped.end(), large));
}

TEST(WipingJson, EveryBlockOfAParsedValueIsWipedTheParsersOwnBufferIncluded) {
  const std::string secret(200, 's');
  const std::string text = R"({"login": "aline", "password": ")" + secret + R"("})";
  WipeWatch watch;
  const char* value_block = nullptr;
  {
    WipingJson value = WipingJson::parse(text);
    value_block = value["password"].get_ref<const WipingString&>().data();
    // The parser has released its text buffer (it grew while it read the
    // secret) and kept the value's own copy.
    EXPECT_GE(blocks_of_at_least(watch.wiped(), secret.size()), 1u);
    EXPECT_FALSE(watch.of(value_block));
  }
  const auto value_wipe = watch.of(value_block);
  ASSERT_TRUE(value_wipe);
  EXPECT_GT(value_wipe->size, secret.size());
  const std::vector<WipedBlock> wiped = watch.wiped();
  EXPECT_GE(blocks_of_at_least(wiped, secret.size()), 2u);
  EXPECT_TRUE(std::all_of(wiped.begin(), wiped.end(), [](const WipedBlock& w) { return w.all_zero; }));
}

TEST(WipingJson, WipingAStringLeavesItEmptyAndReleasesItsBlockWiped) {
  WipingJson value = WipingJson::parse(R"({"password": "un secret bien plus long que quinze octets", "n": 3})");
  WipingJson& password = value["password"];
  const char* block = password.get_ref<const WipingString&>().data();
  WipeWatch watch;
  wipe_json_string(password);
  EXPECT_EQ(password, "");
  const std::vector<WipedBlock> wiped = watch.wiped();
  ASSERT_FALSE(wiped.empty());
  EXPECT_EQ(wiped.front().block, block);
  EXPECT_TRUE(wiped.front().all_zero);

  WipingJson number = value["n"];
  wipe_json_string(number);  // not a string: left as it is
  EXPECT_EQ(number, 3);
}

}  // namespace
}  // namespace valmorin
