#include <cstring>
#include <string>

#include "shell/gtk/page_resources.h"
#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

OperationAnswer hold_image(GtkShell::Impl& shell, GdkPixbuf* decoded) {
  // Every image is kept as RGBA, so its pixels read the same whatever it came from.
  GObjectPtr<GdkPixbuf> source(decoded);
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(source.get(), FALSE, 0, 0, 0));
  if (!rgba) return fail("Image illisible : mémoire insuffisante");
  return nlohmann::ordered_json(shell.resources.add(std::make_shared<ImageResource>(std::move(rgba))));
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
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), &error) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr) != FALSE;
  if (error != nullptr || !written || !closed) {
    GErrorPtr owned(error);
    return fail(std::string("Image illisible : ") + (owned ? owned->message : "format inconnu"));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return fail("Image illisible : format inconnu");
  return hold_image(shell, GDK_PIXBUF(g_object_ref(pixbuf)));
}

OperationAnswer image_from_path(GtkShell::Impl& shell, const OperationArgs& args) {
  auto path = args.text("path");
  if (!path) return std::move(path).take_error();
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path->c_str(), &error);
  if (pixbuf == nullptr) {
    GErrorPtr owned(error);
    return fail("Image illisible : " + std::string(owned ? owned->message : *path));
  }
  return hold_image(shell, pixbuf);
}

OperationAnswer image_new(GtkShell::Impl& shell, const OperationArgs& args) {
  auto rgba = args.bytes("rgba");
  if (!rgba) return std::move(rgba).take_error();
  auto width = args.count("width");
  if (!width) return std::move(width).take_error();
  auto height = args.count("height");
  if (!height) return std::move(height).take_error();
  if (*width == 0 || *height == 0 || *width > 16384 || *height > 16384 ||
      rgba->size() != static_cast<std::size_t>(*width) * *height * 4) {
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
  GdkPixbuf* pixbuf = (*image)->pixbuf.get();
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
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
