/*
 * Checks that ImageHold::take admits an image only while a shared HeldImages tally stays within
 * MAX_HELD_IMAGES images and MAX_HELD_IMAGE_PIXELS pixels in all, and refuses with the exact texts
 * given here. Destroying a hold, moved-from ones included, takes its image and pixels back out of
 * the tally.
 */
#include "shell/image_hold.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace valmorin {
namespace {

const char* const TOO_MANY_IMAGES = "Trop d’images ouvertes : 4096 au plus ; libérez-en d’abord";
const char* const TOO_MANY_PIXELS = "Trop d’images ouvertes : 16777216 pixels au plus en tout ; libérez-en d’abord";

TEST(ImageHold, TheImagesHeldAreBoundedInCountAndInPixelsAndWhatGoesIsGivenBack) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> held;  // the pixels of each image held first
    std::uint64_t next;
    const char* refusal;  // null: taken
  };
  // One pixel each fills the count bound, so in these cases only the image count can refuse the
  // next take.
  const std::vector<std::uint64_t> tiny(MAX_HELD_IMAGES, 1);
  // The wrap case holds one pixel and asks for 2^64 - 1 more. A sum that wrapped would come to
  // zero and pass, yet it must be refused.
  const Case cases[] = {
      {"as many one-pixel images as allowed, then one more", tiny, 1, TOO_MANY_IMAGES},
      {"one image fewer", std::vector<std::uint64_t>(MAX_HELD_IMAGES - 1, 1), 1, nullptr},
      {"an empty image counts too", tiny, 0, TOO_MANY_IMAGES},
      {"pixels up to the bound", {MAX_HELD_IMAGE_PIXELS - 1}, 1, nullptr},
      {"a pixel past the bound", {MAX_HELD_IMAGE_PIXELS - 1}, 2, TOO_MANY_PIXELS},
      {"pixels that would wrap the count", {1}, ~std::uint64_t{0}, TOO_MANY_PIXELS},
  };
  for (const Case& c : cases) {
    auto held = std::make_shared<HeldImages>();
    std::vector<ImageHold> holds;
    for (std::uint64_t pixels : c.held) {
      auto hold = ImageHold::take(held, pixels);
      ASSERT_TRUE(hold.ok()) << c.what << ": " << hold.error();
      holds.push_back(std::move(*hold));
    }
    auto next = ImageHold::take(held, c.next);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(next.ok()) << c.what << ": " << next.error();
      continue;
    }
    ASSERT_FALSE(next.ok()) << c.what;
    EXPECT_EQ(next.error(), c.refusal) << c.what;
    // The last one gone, its room comes back.
    const std::uint64_t freed = c.held.back();
    // Dropping the last hold must make room again.
    holds.pop_back();
    // Asking for at most what was freed keeps the retry within the bound. In the pixel cases
    // min(2, MAX - 1) = 2 fits once MAX - 1 is returned; in the wrap case min(2^64 - 1, 1) = 1.
    auto after = ImageHold::take(held, std::min(c.next, freed));
    EXPECT_TRUE(after.ok()) << c.what << " once one is gone: " << after.error();
  }
}

TEST(ImageHold, TheCountIsEmptyOnceEveryHoldIsGoneMovedOnesIncluded) {
  auto held = std::make_shared<HeldImages>();
  {
    std::vector<ImageHold> holds;
    for (int i = 0; i < 100; ++i) {
      auto hold = ImageHold::take(held, 1000);
      ASSERT_TRUE(hold.ok());
      holds.push_back(std::move(*hold));  // moved, and moved again as the vector grows
    }
    // 100 holds of 1000 pixels each come to 100000.
    EXPECT_EQ(held->images, 100u);
    EXPECT_EQ(held->pixels, 100000u);
  }
  // Leaving the scope destroys every hold; moved-from ones must give nothing back, so each image
  // leaves the tally once.
  EXPECT_EQ(held->images, 0u);
  EXPECT_EQ(held->pixels, 0u);
}

}  // namespace
}  // namespace valmorin
