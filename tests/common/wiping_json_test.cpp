#include "common/wiping_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/json_generic.h"
#include "support/freed_block_watch.h"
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

// A page message as the engine writes it and an account answer, each with a
// secret long enough that a 16-byte piece of it names it: what is read, and
// every buffer the reader filled on the way, is released wiped.
TEST(WipingJson, ReadingATextReleasesNoBlockThatHoldsAPieceOfItsSecret) {
  struct Case {
    std::string secret;
    std::string text;
    std::string pointer;  // where the secret is in the value
  };
  // 60 characters, most of them outside Latin-1, a quote and a backslash among them.
  const std::string password = "Пароль-λόγος-\"密码\"-Ωmega\\Ünïcödé-ЖЖЖ-€€-日本語-ßü-çà-Δ-Ψ-№7-★☆-Щ";
  const std::string password_in_json = "Пароль-λόγος-\\\"密码\\\"-Ωmega\\\\Ünïcödé-ЖЖЖ-€€-日本語-ßü-çà-Δ-Ψ-№7-★☆-Щ";
  const std::string token = "tok-4f1c9a7e2b5d8c3a6f0e1d2c3b4a5968778695a4b3c2d1e0f";
  const Case cases[] = {
      {password,
       R"({"kind":"invoke","cmd":"twins_connect","args":{"accountId":501,"slot":0,"characterId":null,"password":")" +
           password_in_json + R"("}})",
       "/args/password"},
      {token, R"({"data":{"access_token":")" + token + R"(","expires":3600},"user":"aline"})", "/data/access_token"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.text.find(c.secret.substr(0, 16)), std::string::npos) << "the text holds the secret as it is";
    test::FreedBlockWatch watch(c.secret);
    {
      auto value = read_wiping_json(c.text);
      ASSERT_TRUE(value.ok()) << value.error();
      const WipingJson& secret = value->at(WipingJson::json_pointer(WipingString(c.pointer.data(), c.pointer.size())));
      EXPECT_EQ(std::string_view(secret.get_ref<const WipingString&>()), c.secret);
    }
    EXPECT_GT(watch.released(), 0u);
    std::string shown;
    for (const std::string& line : watch.unwiped_blocks()) shown += "\n  " + line;
    EXPECT_TRUE(shown.empty()) << c.pointer << ":" << shown;
  }
}

}  // namespace
}  // namespace valmorin
