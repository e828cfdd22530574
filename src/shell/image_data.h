#pragma once
// What the bytes of a picture are before any decoder sees them: the format
// they claim, and whether they hold the whole picture. The decoders pad a
// picture that is cut short and call it good, so completeness is checked
// here, from the format's own structure.
#include <cstdint>
#include <span>

namespace valmorin {

// The formats the shell decodes. A drawing is read by the SVG decoder, which
// refuses whatever is not one.
enum class ImageFormat { png, jpeg, drawing };

ImageFormat image_format_of(std::span<const std::uint8_t> bytes);

// PNG: every chunk whole up to IEND, and the image data inflates to a
// finished stream with every row of the size IHDR gives. JPEG: every segment
// whole and the entropy-coded data ends with the end-of-image marker.
// Drawings are checked by their decoder (an XML document cut short fails).
bool image_is_complete(ImageFormat format, std::span<const std::uint8_t> bytes);

}  // namespace valmorin
