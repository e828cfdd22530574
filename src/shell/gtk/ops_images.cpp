#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/base64.h"
#include "platform/files.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_resources.h"
#include "shell/gtk/shell_operations.h"
#include "shell/image_data.h"

namespace valmorin {

namespace {

// The most pixels an image the page holds may have. Its pixel answer
// (image.rgba) is their Base64 text, crossing to the page in one message:
// 5.6 MB at this size. Ample for a launcher page: its largest picture is
// 1430 x 405, icons are at most 256 x 256.
constexpr std::uint64_t MAX_IMAGE_PIXELS = 1024 * 1024;
// The most pixels of all the images alive at once (the page's, and those a
// menu item or a tray icon keeps): sixteen at the limit above, 64 MiB. Each
// image may come from a file of a few kilobytes, so without it a page could
// fill the memory by asking again and again.
constexpr std::uint64_t MAX_HELD_IMAGE_PIXELS = 16 * MAX_IMAGE_PIXELS;
// The largest picture file image.from_path reads, and the most bytes
// image.from_bytes takes: sixteen times the page's largest picture file. The
// page message bound follows from it (shell/page_message.h).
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

// A decoded picture, shared between the worker that made it and the main
// thread that holds it (GObject references may be taken on any thread).
using Picture = std::shared_ptr<GdkPixbuf>;

Picture picture_of(GdkPixbuf* owned) { return Picture(owned, g_object_unref); }

OperationAnswer hold_image(GtkShell::Impl& shell, const Picture& rgba) {
  const auto width = static_cast<std::uint64_t>(gdk_pixbuf_get_width(rgba.get()));
  const auto height = static_cast<std::uint64_t>(gdk_pixbuf_get_height(rgba.get()));
  if (!acceptable_size(width, height)) return too_many_pixels(width, height);
  if (*shell.held_image_pixels + width * height > MAX_HELD_IMAGE_PIXELS) {
    return fail("Trop d’images ouvertes : " + std::to_string(MAX_HELD_IMAGE_PIXELS) +
                " pixels au plus en tout ; libérez-en d’abord");
  }
  return nlohmann::ordered_json(shell.resources.add(
      std::make_shared<ImageResource>(GObjectPtr<GdkPixbuf>(add_ref(rgba.get())), shell.held_image_pixels)));
}

// Every image is kept as RGBA, so its pixels read the same whatever it came from.
Result<Picture> as_rgba(GdkPixbuf* source) {
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
  if (rgba == nullptr) return fail("Image illisible : mémoire insuffisante");
  return picture_of(rgba);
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
  // Asked for no pixels, the decoders stop before they allocate the claimed
  // size (a drawing is drawn at one pixel); nothing more is written to it.
  if (!size.acceptable()) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

const char* decoder_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::png: return "png";
    case ImageFormat::jpeg: return "jpeg";
    case ImageFormat::drawing: return "svg";
  }
  return "svg";
}

Error unreadable(const GError* error) {
  return fail(std::string("Image illisible : ") + (error != nullptr ? error->message : "format inconnu"));
}

// On the image worker: the header first, in small pieces, then the rest only
// when the size is acceptable and the data whole.
Result<Picture> decode_picture(std::span<const std::uint8_t> bytes) {
  const ImageFormat format = image_format_of(bytes);
  HeaderSize size;  // outlives the loader that reports into it
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(decoder_name(format), &error));
  if (!loader) return unreadable(GErrorPtr(error).get());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &size);
  GError* write_error = nullptr;
  std::size_t offset = 0;
  const auto write = [&](std::size_t piece) {
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, piece, &write_error) != FALSE;
    offset += piece;
    return written;
  };
  bool written = true;
  while (written && offset < bytes.size() && !size.known) {
    written = write(std::min(HEADER_PIECE, bytes.size() - offset));
  }
  const bool whole = written && size.acceptable() && image_is_complete(format, bytes);
  if (whole && offset < bytes.size()) written = write(bytes.size() - offset);
  // A loader stopped early reports that it lacks data: not the reason.
  GError* close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), whole && written ? &close_error : nullptr) != FALSE;
  const GErrorPtr write_failure(write_error), close_failure(close_error);
  if (!size.acceptable()) return too_many_pixels(size.width, size.height);
  if (!written) return unreadable(write_failure.get());
  if (!whole) return fail("Image illisible : données incomplètes ou corrompues");
  if (!closed || close_failure) return unreadable(close_failure.get());
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return unreadable(nullptr);
  return as_rgba(pixbuf);
}

// Decodes on the image worker and holds the picture on the main thread,
// where the page's resources live.
void decode_and_hold(GtkShell::Impl& shell, std::function<Result<std::vector<std::uint8_t>>()> read,
                     const CallReply& reply) {
  shell.image_work.post([&shell, read = std::move(read), reply] {
    Result<Picture> decoded = [&]() -> Result<Picture> {
      auto bytes = read();
      if (!bytes) return std::move(bytes).take_error();
      return decode_picture(*bytes);
    }();
    gtk::run_on_main([&shell, decoded = std::move(decoded), reply] {
      reply.answer(decoded ? hold_image(shell, *decoded) : OperationAnswer(fail(decoded.error())));
    });
  });
}

Result<std::shared_ptr<ImageResource>> image_of(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rid = args.resource("rid");
  if (!rid) return std::move(rid).take_error();
  return shell.resources.get<ImageResource>(*rid);
}

}  // namespace

void image_from_bytes(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  auto bytes = args.bytes("bytes");
  if (!bytes) return reply.reject(bytes.error());
  if (bytes->size() > MAX_IMAGE_FILE_BYTES) {
    return reply.reject(std::string("Image trop lourde : les octets dépassent ") + MAX_IMAGE_FILE_TEXT);
  }
  auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes));
  decode_and_hold(shell, [shared]() -> Result<std::vector<std::uint8_t>> { return std::move(*shared); }, reply);
}

void image_from_path(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  auto path = args.text("path");
  if (!path) return reply.reject(path.error());
  // A named pipe or a device is refused unread, and a plain file of bounded
  // size reads at once.
  decode_and_hold(
      shell,
      [path = *path]() -> Result<std::vector<std::uint8_t>> {
        auto file = platform::read_small_plain_file(path, MAX_IMAGE_FILE_BYTES);
        if (!file) return fail("Image illisible : " + path + " : " + file.error());
        using Found = platform::SmallFile::Found;
        if (file->found == Found::not_plain_file) {
          return fail("Image illisible : " + path + " n’est pas un fichier ordinaire");
        }
        if (file->found == Found::too_large) {
          return fail("Image trop lourde : " + path + " dépasse " + MAX_IMAGE_FILE_TEXT);
        }
        return std::vector<std::uint8_t>(file->bytes.begin(), file->bytes.end());
      },
      reply);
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
  const GObjectPtr<GdkPixbuf> made(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                             static_cast<int>(*width), static_cast<int>(*height),
                                                             static_cast<int>(*width * 4)));
  g_bytes_unref(pixels);
  auto kept = as_rgba(made.get());
  if (!kept) return std::move(kept).take_error();
  return hold_image(shell, *kept);
}

void image_rgba(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  auto image = image_of(shell, args);
  if (!image) return reply.reject(image.error());
  // The worker keeps the pixels, not the resource: a resource is released on
  // the main thread only. Held pixels are never changed.
  shell.image_work.post([pixels = Picture(add_ref((*image)->pixbuf.get()).release(), g_object_unref), reply] {
    const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixels.get()));
    const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(pixels.get()));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixels.get()));
    const guint8* rows = gdk_pixbuf_read_pixels(pixels.get());
    const std::size_t row_bytes = width * 4;
    // Rows of RGBA are packed already (a stride of four bytes a pixel); a
    // copy is made only when they are not.
    std::vector<unsigned char> packed;
    if (stride != row_bytes) {
      packed.resize(row_bytes * height);
      for (std::size_t y = 0; y < height; ++y) std::memcpy(&packed[row_bytes * y], rows + stride * y, row_bytes);
    }
    // Base64 text in JSON quotes, which the page's wrapper turns into its
    // Uint8Array: a JSON array of numbers would be parsed number by number.
    std::string text;
    text.reserve((row_bytes * height + 2) / 3 * 4 + 2);
    text += '"';
    append_base64(packed.empty() ? std::span(rows, row_bytes * height) : std::span<const unsigned char>(packed), text);
    text += '"';
    reply.resolve_json_text(std::move(text));
  });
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
