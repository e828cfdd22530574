#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/base64.h"
#include "platform/files.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_resources.h"
#include "shell/gtk/shell_operations.h"
#include "shell/image_hold.h"
#include "shell/png_decoder.h"

namespace valmorin {

namespace {

// A decoded picture, shared between the worker that made it and the main
// thread that holds it (GObject references may be taken on any thread).
using Picture = std::shared_ptr<GdkPixbuf>;

Picture picture_of(GdkPixbuf* owned) { return Picture(owned, g_object_unref); }

OperationAnswer hold_image(GtkShell::Impl& shell, const Picture& rgba) {
  const auto width = static_cast<std::uint64_t>(gdk_pixbuf_get_width(rgba.get()));
  const auto height = static_cast<std::uint64_t>(gdk_pixbuf_get_height(rgba.get()));
  if (!acceptable_image_size(width, height)) return too_many_pixels(width, height);
  auto hold = ImageHold::take(shell.held_images, width * height);
  if (!hold) return std::move(hold).take_error();
  return nlohmann::ordered_json(shell.resources.add(
      std::make_shared<ImageResource>(GObjectPtr<GdkPixbuf>(add_ref(rgba.get())), std::move(*hold))));
}

// Every image is kept as RGBA, so its pixels read the same whatever it came from.
Result<Picture> as_rgba(GdkPixbuf* source) {
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
  if (rgba == nullptr) return fail("Image illisible : mémoire insuffisante");
  return picture_of(rgba);
}

Picture picture_of(const RgbaPicture& decoded) {
  GBytes* pixels = g_bytes_new(decoded.pixels.data(), decoded.pixels.size());
  Picture picture = picture_of(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(decoded.width),
                                                         static_cast<int>(decoded.height),
                                                         static_cast<int>(decoded.width * 4)));
  g_bytes_unref(pixels);
  return picture;
}

std::string worker_busy_text() {
  return std::string("Trop d’images en attente : ") + MOST_WAITING_IMAGE_BYTES_TEXT + " ou " +
         std::to_string(MOST_WAITING_IMAGE_CALLS) + " demandes au plus ; attendez leurs réponses";
}

// Decodes on the image worker and holds the picture on the main thread,
// where the page's resources live. `bytes` is what the call holds while it
// waits; past the worker's bounds it is refused at once.
void decode_and_hold(GtkShell::Impl& shell, std::function<Result<std::vector<std::uint8_t>>()> read,
                     std::uint64_t bytes, const CallReply& reply) {
  const bool taken = shell.image_work.post(
      [&shell, read = std::move(read), reply] {
        Result<RgbaPicture> decoded = [&]() -> Result<RgbaPicture> {
          auto bytes = read();
          if (!bytes) return std::move(bytes).take_error();
          return decode_png(*bytes);
        }();
        std::optional<Picture> picture;
        if (decoded) picture = picture_of(*decoded);
        gtk::run_on_main([&shell, picture = std::move(picture), error = decoded ? std::string() : decoded.error(),
                          reply] { reply.answer(picture ? hold_image(shell, *picture) : OperationAnswer(fail(error))); });
      },
      bytes);
  if (!taken) reply.reject(worker_busy_text());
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
  const std::uint64_t size = bytes->size();
  auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes));
  decode_and_hold(shell, [shared]() -> Result<std::vector<std::uint8_t>> { return std::move(*shared); }, size, reply);
}

void image_from_path(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  auto path = args.path("path");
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
      0, reply);
}

OperationAnswer image_new(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rgba = args.bytes("rgba");
  if (!rgba) return std::move(rgba).take_error();
  auto width = args.count("width");
  if (!width) return std::move(width).take_error();
  auto height = args.count("height");
  if (!height) return std::move(height).take_error();
  if (*width != 0 && *height != 0 && !acceptable_image_size(*width, *height)) return too_many_pixels(*width, *height);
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
  const bool taken = shell.image_work.post([pixels = Picture(add_ref((*image)->pixbuf.get()).release(), g_object_unref), reply] {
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
  if (!taken) reply.reject(worker_busy_text());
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
