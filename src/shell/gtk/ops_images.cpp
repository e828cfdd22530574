#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files.h"
#include "shell/gtk/page_resources.h"
#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

// The most pixels an image the page holds may have. Its pixel answer
// (image.rgba) is a JSON array of four numbers a pixel, built on the main
// thread: at this size about 100 MB for a moment and a third of a second; at
// 4096 x 4096 it would be gigabytes and many seconds. Ample for a launcher page: its
// largest picture is 1430 x 405, icons are at most 256 x 256.
constexpr std::uint64_t MAX_IMAGE_PIXELS = 1024 * 1024;
// The most pixels of all the images alive at once (the page's, and those a
// menu item or a tray icon keeps): sixteen at the limit above, 64 MiB. Each
// image may come from a file of a few kilobytes, so without it a page could
// fill the memory by asking again and again.
constexpr std::uint64_t MAX_HELD_IMAGE_PIXELS = 16 * MAX_IMAGE_PIXELS;
// The largest file image.from_path reads: sixteen times the page's largest
// picture file.
constexpr std::size_t MAX_IMAGE_FILE_BYTES = 16 << 20;
constexpr const char* MAX_IMAGE_FILE_TEXT = "16 Mio";
// Bytes handed to the decoder at a time until it has read the image's size,
// so that an oversized image is refused before much of it is decoded.
constexpr std::size_t HEADER_PIECE = 256;

bool acceptable_size(std::uint64_t width, std::uint64_t height) { return width * height <= MAX_IMAGE_PIXELS; }

Error too_many_pixels(std::uint64_t width, std::uint64_t height) {
  return fail("Image trop grande : " + std::to_string(width) + " × " + std::to_string(height) + " pixels (" +
              std::to_string(MAX_IMAGE_PIXELS) + " pixels au plus)");
}

OperationAnswer hold_image(GtkShell::Impl& shell, GdkPixbuf* decoded) {
  GObjectPtr<GdkPixbuf> source(decoded);
  const int width = gdk_pixbuf_get_width(source.get());
  const int height = gdk_pixbuf_get_height(source.get());
  if (!acceptable_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    return too_many_pixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  }
  if (*shell.held_image_pixels + static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
      MAX_HELD_IMAGE_PIXELS) {
    return fail("Trop d’images ouvertes : " + std::to_string(MAX_HELD_IMAGE_PIXELS) +
                " pixels au plus en tout ; libérez-en d’abord");
  }
  // Every image is kept as RGBA, so its pixels read the same whatever it came from.
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(source.get(), FALSE, 0, 0, 0));
  if (!rgba) return fail("Image illisible : mémoire insuffisante");
  return nlohmann::ordered_json(
      shell.resources.add(std::make_shared<ImageResource>(std::move(rgba), shell.held_image_pixels)));
}

// The size the decoder read from the image's header, once it has.
struct HeaderSize {
  bool known = false;
  std::uint64_t width = 0, height = 0;
  bool acceptable() const { return !known || acceptable_size(width, height); }
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto& size = *static_cast<HeaderSize*>(data);
  size = HeaderSize{true, static_cast<std::uint64_t>(std::max(width, 0)),
                    static_cast<std::uint64_t>(std::max(height, 0))};
  // A drawing (SVG) is drawn when the loader closes, at the size asked for
  // here: a refused one is drawn at one pixel, not at its own size.
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (!size.acceptable() && format != nullptr && gdk_pixbuf_format_is_scalable(format)) {
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

OperationAnswer decode_and_hold(GtkShell::Impl& shell, std::span<const std::uint8_t> bytes) {
  HeaderSize size;  // outlives the loader that reports into it
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &size);
  GError* error = nullptr;
  bool written = true;
  // Small pieces until the size is known, then the rest at once; an
  // oversized image gets nothing more.
  for (std::size_t offset = 0; written && offset < bytes.size() && size.acceptable();) {
    const std::size_t piece = size.known ? bytes.size() - offset : std::min(HEADER_PIECE, bytes.size() - offset);
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, piece, &error) != FALSE;
    offset += piece;
  }
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr) != FALSE;
  GErrorPtr owned(error);
  if (!size.acceptable()) return too_many_pixels(size.width, size.height);
  if (owned || !written || !closed) {
    return fail(std::string("Image illisible : ") + (owned ? owned->message : "format inconnu"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return fail("Image illisible : format inconnu");
  return hold_image(shell, GDK_PIXBUF(g_object_ref(pixbuf)));
}

Result<std::shared_ptr<ImageResource>> image_of(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rid = args.resource("rid");
  if (!rid) return std::move(rid).take_error();
  return shell.resources.get<ImageResource>(*rid);
}

}  // namespace

OperationAnswer image_from_bytes(GtkShell::Impl& shell, const OperationArgs& args) {
  auto bytes = args.bytes("bytes");
  if (!bytes) return std::move(bytes).take_error();
  return decode_and_hold(shell, *bytes);
}

OperationAnswer image_from_path(GtkShell::Impl& shell, const OperationArgs& args) {
  auto path = args.text("path");
  if (!path) return std::move(path).take_error();
  // Read here, on the main thread, because it cannot wait: a named pipe or a
  // device is refused unread, and a plain file of bounded size reads at once.
  auto file = platform::read_small_plain_file(*path, MAX_IMAGE_FILE_BYTES);
  if (!file) return fail("Image illisible : " + *path + " : " + file.error());
  using Found = platform::SmallFile::Found;
  if (file->found == Found::not_plain_file) {
    return fail("Image illisible : " + *path + " n’est pas un fichier ordinaire");
  }
  if (file->found == Found::too_large) {
    return fail("Image trop lourde : " + *path + " dépasse " + MAX_IMAGE_FILE_TEXT);
  }
  return decode_and_hold(
      shell, std::span(reinterpret_cast<const std::uint8_t*>(file->bytes.data()), file->bytes.size()));
}

OperationAnswer image_new(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rgba = args.bytes("rgba");
  if (!rgba) return std::move(rgba).take_error();
  auto width = args.count("width");
  if (!width) return std::move(width).take_error();
  auto height = args.count("height");
  if (!height) return std::move(height).take_error();
  if (*width != 0 && *height != 0 && !acceptable_size(*width, *height)) return too_many_pixels(*width, *height);
  if (*width == 0 || *height == 0 || rgba->size() != static_cast<std::size_t>(*width) * *height * 4) {
    return fail("Image invalide : " + std::to_string(rgba->size()) + " octets pour " + std::to_string(*width) + " × " +
                std::to_string(*height) + " pixels RGBA");
  }
  GBytes* pixels = g_bytes_new(rgba->data(), rgba->size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(*width),
                                                static_cast<int>(*height), static_cast<int>(*width * 4));
  g_bytes_unref(pixels);
  return hold_image(shell, pixbuf);
}

OperationAnswer image_rgba(GtkShell::Impl& shell, const OperationArgs& args) {
  auto image = image_of(shell, args);
  if (!image) return std::move(image).take_error();
  // Held images are at most MAX_IMAGE_PIXELS, so this answer is bounded.
  GdkPixbuf* pixbuf = (*image)->pixbuf.get();
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  out.get_ref<nlohmann::ordered_json::array_t&>().reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int i = 0; i < width * 4; ++i) out.push_back(row[i]);
  }
  return out;
}

OperationAnswer image_size(GtkShell::Impl& shell, const OperationArgs& args) {
  auto image = image_of(shell, args);
  if (!image) return std::move(image).take_error();
  return nlohmann::ordered_json{{"width", gdk_pixbuf_get_width((*image)->pixbuf.get())},
                                {"height", gdk_pixbuf_get_height((*image)->pixbuf.get())}};
}

OperationAnswer resources_close(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rid = args.resource("rid");
  if (!rid) return std::move(rid).take_error();
  // A tray icon disappears with the page's hold on it (its destructor hides it).
  auto released = shell.resources.release(*rid);
  if (!released) return std::move(released).take_error();
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
