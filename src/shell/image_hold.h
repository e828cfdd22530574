#pragma once
// The images alive at once, whoever keeps them (the page, a menu item, a tray
// icon), are bounded in count and in pixels: each may come from a few bytes,
// so without a bound a page could fill the memory by asking again and again.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/result.h"

namespace valmorin {

// The most images alive at once, and their most pixels in all: sixteen at the
// largest size an image may have.
inline constexpr std::size_t MAX_HELD_IMAGES = 4096;
inline constexpr std::uint64_t MAX_HELD_IMAGE_PIXELS = 16 * 1024 * 1024;

struct HeldImages {
  std::size_t images = 0;
  std::uint64_t pixels = 0;
};

// One image's place in the count, given back when it goes.
class ImageHold {
 public:
  static Result<ImageHold> take(std::shared_ptr<HeldImages> held, std::uint64_t pixels);
  ImageHold(ImageHold&& other) noexcept;
  ImageHold& operator=(ImageHold&&) = delete;
  ImageHold(const ImageHold&) = delete;
  ImageHold& operator=(const ImageHold&) = delete;
  ~ImageHold();

 private:
  ImageHold(std::shared_ptr<HeldImages> held, std::uint64_t pixels) : held_(std::move(held)), pixels_(pixels) {}
  std::shared_ptr<HeldImages> held_;
  std::uint64_t pixels_;
};

}  // namespace valmorin
