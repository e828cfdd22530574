/*
 * Keeps the images held against shared limits. take reserves one image and its pixels in the
 * shared HeldImages, or refuses with a message. The destructor gives both back. A moved-from hold
 * has no pointer and gives back nothing.
 */
#include "shell/image_hold.h"

#include <string>
#include <utility>

namespace valmorin {

Result<ImageHold> ImageHold::take(std::shared_ptr<HeldImages> held, std::uint64_t pixels) {
  if (held->images >= MAX_HELD_IMAGES) {
    return fail("Trop d’images ouvertes : " + std::to_string(MAX_HELD_IMAGES) + " au plus ; libérez-en d’abord");
  }
  // Written as a subtraction so the check cannot overflow; take never lets the held pixels pass
  // the maximum, so the subtraction does not wrap.
  if (pixels > MAX_HELD_IMAGE_PIXELS - held->pixels) {
    return fail("Trop d’images ouvertes : " + std::to_string(MAX_HELD_IMAGE_PIXELS) +
                " pixels au plus en tout ; libérez-en d’abord");
  }
  ++held->images;
  held->pixels += pixels;
  return ImageHold(std::move(held), pixels);
}

ImageHold::ImageHold(ImageHold&& other) noexcept : held_(std::move(other.held_)), pixels_(other.pixels_) {}

ImageHold::~ImageHold() {
  if (!held_) return;
  --held_->images;
  held_->pixels -= pixels_;
}

}  // namespace valmorin
