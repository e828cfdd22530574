#include "common/wiping_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/wipe.h"

namespace valmorin {
namespace {

struct Wiped {
  const char* block;
  std::size_t size;
  bool all_zero;
};
std::vector<Wiped>* watched = nullptr;

void note_wipe(const char* block, std::size_t size) {
  if (watched != nullptr) watched->push_back({block, size, std::all_of(block, block + size, [](char c) { return c == 0; })});
}

class WipeWatch {
 public:
  WipeWatch() {
    watched = &wiped_;
    set_wipe_observer(note_wipe);
  }
  ~WipeWatch() {
    set_wipe_observer(nullptr);
    watched = nullptr;
  }
  const std::vector<Wiped>& wiped() const { return wiped_; }

 private:
  std::vector<Wiped> wiped_;
};

// Blocks large enough to have held the whole secret.
std::size_t blocks_of_at_least(const std::vector<Wiped>& wiped, std::size_t size) {
  return static_cast<std::size_t>(std::count_if(wiped.begin(), wiped.end(), [&](const Wiped& w) { return w.size >= size; }));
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
    EXPECT_TRUE(std::none_of(watch.wiped().begin(), watch.wiped().end(),
                             [&](const Wiped& w) { return w.block == value_block; }));
  }
  EXPECT_TRUE(std::any_of(watch.wiped().begin(), watch.wiped().end(),
                          [&](const Wiped& w) { return w.block == value_block && w.size > secret.size(); }));
  EXPECT_GE(blocks_of_at_least(watch.wiped(), secret.size()), 2u);
  EXPECT_TRUE(std::all_of(watch.wiped().begin(), watch.wiped().end(), [](const Wiped& w) { return w.all_zero; }));
}

TEST(WipingJson, WipingAStringLeavesItEmptyAndReleasesItsBlockWiped) {
  WipingJson value = WipingJson::parse(R"({"password": "un secret bien plus long que quinze octets", "n": 3})");
  WipingJson& password = value["password"];
  const char* block = password.get_ref<const WipingString&>().data();
  WipeWatch watch;
  wipe_json_string(password);
  EXPECT_EQ(password, "");
  ASSERT_FALSE(watch.wiped().empty());
  EXPECT_EQ(watch.wiped().front().block, block);
  EXPECT_TRUE(watch.wiped().front().all_zero);

  WipingJson number = value["n"];
  wipe_json_string(number);  // not a string: left as it is
  EXPECT_EQ(number, 3);
}

}  // namespace
}  // namespace valmorin
