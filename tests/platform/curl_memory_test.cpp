/*
 * Checks the heap functions handed to libcurl: every released block must be seen zeroed over its
 * whole usable size. This holds whether the block is freed directly, left behind when a resize
 * moves it, or freed by libcurl itself. A WipeWatch made before the releases answers of(pointer)
 * with the wiped size and whether every byte was zero. It answers empty when it saw no wipe of
 * that block.
 */
#include "platform/curl_memory.h"

#include <curl/curl.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/wipe_watch.h"

namespace valmorin {
namespace {

using test::WipeWatch;

using namespace platform::wiping_heap;

TEST(CurlMemory, ABlockIsWipedOverItsWholeAllocationBeforeItIsReleased) {
  WipeWatch watch;
  void* block = allocate(37);
  ASSERT_NE(block, nullptr);
  // The usable size can exceed the 37 bytes asked for. Filling all of it with 'x' makes the size
  // check fail if only the requested bytes were wiped.
  const std::size_t usable = malloc_usable_size(block);
  std::memset(block, 'x', usable);
  release(block);
  const auto wiped = watch.of(block);
  ASSERT_TRUE(wiped);
  EXPECT_EQ(wiped->size, usable);
  EXPECT_TRUE(wiped->all_zero);

  char* copy = duplicate("access_token=jeton");
  EXPECT_STREQ(copy, "access_token=jeton");
  release(copy);
  ASSERT_TRUE(watch.of(copy));
  // A null release is called last; it must return without touching memory, as free(nullptr) does.
  release(nullptr);
}

TEST(CurlMemory, AGrowingBlockKeepsItsBytesAndTheBlockItLeavesIsWiped) {
  WipeWatch watch;
  auto* block = static_cast<char*>(allocate(16));
  std::memcpy(block, "password=secret", 16);
  EXPECT_EQ(resize(block, 8), block);  // smaller: kept where it is
  // The block stayed in place, so nothing was released and no wipe may be recorded for it.
  EXPECT_FALSE(watch.of(block));
  auto* larger = static_cast<char*>(resize(block, 4096));
  ASSERT_NE(larger, nullptr);
  EXPECT_STREQ(larger, "password=secret");
  // The allocator may grow the block in place; only a moved block leaves an old one behind to be
  // wiped.
  if (larger != block) {
    ASSERT_TRUE(watch.of(block));
    EXPECT_TRUE(watch.of(block)->all_zero);
  }
  release(larger);
  EXPECT_TRUE(watch.of(larger));

  auto* zeroed = static_cast<unsigned char*>(allocate_zeroed(8, 4));
  // 8 elements of 4 bytes each: all 32 bytes must read zero.
  EXPECT_TRUE(std::all_of(zeroed, zeroed + 32, [](unsigned char c) { return c == 0; }));
  release(zeroed);
}

// The test programs start libcurl as the launcher does (tests/support/test_main.cpp).
TEST(CurlMemory, LibcurlReleasesItsMemoryThroughTheWipingFunctions) {
  ASSERT_TRUE(platform::start_curl_with_wiping_memory());
  WipeWatch watch;
  char* escaped = curl_easy_escape(nullptr, "mot de passe", 0);
  ASSERT_NE(escaped, nullptr);
  EXPECT_STREQ(escaped, "mot%20de%20passe");
  // curl_free only reaches the wiping release if start_curl_with_wiping_memory installed it above.
  curl_free(escaped);
  const auto wiped = watch.of(escaped);
  ASSERT_TRUE(wiped) << "libcurl freed its block without wiping it";
  EXPECT_TRUE(wiped->all_zero);
}

}  // namespace
}  // namespace valmorin
