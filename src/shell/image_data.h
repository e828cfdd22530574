#pragma once
// What the bytes of a picture are before any decoder sees them: whether they
// are a PNG, the size its header claims, and whether they hold the whole
// picture. A decoder pads a picture that is cut short and calls it good, so
// completeness is checked here, from the format's own structure.
#include <cstdint>
#include <optional>
#include <span>

namespace valmorin {

struct PictureSize {
  std::uint32_t width = 0, height = 0;
};

// The signature alone: the bytes claim to be a PNG.
bool is_png(std::span<const std::uint8_t> bytes);

// The size the header chunk gives, read without decoding; none when the
// bytes do not start with a PNG's signature and header chunk.
std::optional<PictureSize> png_header_size(std::span<const std::uint8_t> bytes);

// Every chunk whole up to IEND, and the image data inflates to a finished
// stream with every row of the size IHDR gives (no more: the inflating stops
// there, so a small file cannot keep it inflating).
bool png_is_complete(std::span<const std::uint8_t> bytes);

}  // namespace valmorin
