#include "shell/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "shell/image_data.h"

namespace valmorin {

namespace {

// What the decoder's callbacks reach. Plain data only: the decoder leaves a
// failing step by longjmp, which runs no destructor.
struct Source {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  char failure[200] = {};
};

void read_from_source(png_structp png, png_bytep out, png_size_t wanted) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->size - source->at < wanted) png_error(png, "données incomplètes");
  std::memcpy(out, source->data + source->at, wanted);
  source->at += wanted;
}

void on_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<Source*>(png_get_error_ptr(png));
  std::strncpy(source->failure, message != nullptr ? message : "erreur du décodeur", sizeof source->failure - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // a skipped chunk, a bad ancillary CRC: not the page's concern

struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  ReadStruct() = default;
  ~ReadStruct() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Runs one step of the decoder; false when it failed (the text is in the
// source). Nothing with a destructor lives in a step.
bool guarded(png_structp png, void (*step)(png_structp, png_infop, png_bytepp), png_infop info,
             png_bytepp rows = nullptr) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  step(png, info, rows);
  return true;
}

// Only the chunks the pixels need are read: text, profiles, suggested
// palettes and the rest are skipped unread (the compressed ones never
// inflated), so the chunk limits bound nothing the decoder keeps; they only
// refuse what no valid file of the allowed size holds.
void configure(png_structp png, png_infop, png_bytepp) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png, MAX_IMAGE_PIXELS, MAX_IMAGE_PIXELS);
  png_set_chunk_cache_max(png, 16);
  png_set_chunk_malloc_max(png, MAX_IMAGE_FILE_BYTES);
}

void read_header(png_structp png, png_infop info, png_bytepp) { png_read_info(png, info); }

// Whatever the colour type and depth, 8-bit RGBA rows.
void ask_for_rgba(png_structp png, png_infop info, png_bytepp) {
  png_set_expand(png);  // palette and low depths to 8 bits; tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

void read_rows(png_structp png, png_infop, png_bytepp rows) { png_read_image(png, rows); }

Error unreadable(const Source& source) { return fail(std::string("Image illisible : ") + source.failure); }

}  // namespace

bool acceptable_image_size(std::uint64_t width, std::uint64_t height) { return width * height <= MAX_IMAGE_PIXELS; }

Error too_many_pixels(std::uint64_t width, std::uint64_t height) {
  return fail("Image trop grande : " + std::to_string(width) + " × " + std::to_string(height) + " pixels (" +
              std::to_string(MAX_IMAGE_PIXELS) + " pixels au plus)");
}

Result<RgbaPicture> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > MAX_IMAGE_FILE_BYTES) return fail(std::string("Image trop lourde : les octets dépassent ") + MAX_IMAGE_FILE_TEXT);
  if (!is_png(bytes)) return fail("Image illisible : seul le format PNG est pris en charge");
  const auto claimed = png_header_size(bytes);
  if (!claimed) return fail("Image illisible : données incomplètes ou corrompues");
  if (!acceptable_image_size(claimed->width, claimed->height)) return too_many_pixels(claimed->width, claimed->height);
  if (!png_is_complete(bytes)) return fail("Image illisible : données incomplètes ou corrompues");

  Source source{bytes.data(), bytes.size()};
  ReadStruct reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (reader.png == nullptr) return fail("Image illisible : mémoire insuffisante");
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return fail("Image illisible : mémoire insuffisante");
  png_set_read_fn(reader.png, &source, read_from_source);
  if (!guarded(reader.png, configure, reader.info)) return unreadable(source);
  if (!guarded(reader.png, read_header, reader.info)) return unreadable(source);
  if (!guarded(reader.png, ask_for_rgba, reader.info)) return unreadable(source);

  RgbaPicture picture;
  picture.width = png_get_image_width(reader.png, reader.info);
  picture.height = png_get_image_height(reader.png, reader.info);
  const std::size_t row_bytes = std::size_t{picture.width} * 4;
  if (picture.width != claimed->width || picture.height != claimed->height ||
      png_get_rowbytes(reader.png, reader.info) != row_bytes) {
    return fail("Image illisible : données incomplètes ou corrompues");
  }
  picture.pixels.resize(row_bytes * picture.height);
  std::vector<png_bytep> rows(picture.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = picture.pixels.data() + row_bytes * y;
  if (!guarded(reader.png, read_rows, reader.info, rows.data())) return unreadable(source);
  return picture;
}

}  // namespace valmorin
