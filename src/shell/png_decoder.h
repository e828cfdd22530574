#pragma once
// Pictures the page hands the shell, decoded to RGBA. Only PNG is read (the
// page's own pictures and icons are PNG): its decoder is driven here under
// limits that bound the time and memory any input of the allowed size takes,
// and no other decoder sees bytes from the page.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace valmorin {

// The most pixels an image the page holds may have. Its pixel answer
// (image.rgba) is their Base64 text, crossing to the page in one message:
// 5.6 MB at this size. Ample for a launcher page: its largest picture is
// 1430 x 405, icons are at most 256 x 256.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 1024 * 1024;

// The largest picture file image.from_path reads, and the most bytes
// image.from_bytes takes: sixteen times the page's largest picture file. The
// page message bound follows from it (shell/page_message.h).
inline constexpr std::size_t MAX_IMAGE_FILE_BYTES = 16 << 20;
inline constexpr const char* MAX_IMAGE_FILE_TEXT = "16 Mio";

bool acceptable_image_size(std::uint64_t width, std::uint64_t height);
Error too_many_pixels(std::uint64_t width, std::uint64_t height);

// Rows of 8-bit RGBA, four bytes a pixel, packed.
struct RgbaPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// The size is checked from the header before anything is decoded, then the
// data's completeness; text chunks, colour profiles and every other chunk the
// pixels do not need are skipped unread (never inflated).
Result<RgbaPicture> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace valmorin
