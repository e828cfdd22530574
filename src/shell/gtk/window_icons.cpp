/*
 * Gives a GTK window its icons at six sizes from PNG images built into the binary. Each image's
 * bytes are read through a memory stream and decoded to a pixbuf. The pixbufs that decode become
 * the window's icon list.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>

#include "shell/gtk/gtk_shell_impl.h"

// The icon images, embedded by the build (cmake/GtkShell.cmake).
#define VALMORIN_ICON(size) extern "C" const unsigned char valmorin_icon_##size[], valmorin_icon_##size##_end[];
// Declares, for one size, the start and end symbols of its embedded bytes; end minus start is the
// image's length.
VALMORIN_ICON(16)
VALMORIN_ICON(24)
VALMORIN_ICON(32)
VALMORIN_ICON(48)
VALMORIN_ICON(64)
VALMORIN_ICON(256)
#undef VALMORIN_ICON

namespace valmorin {

namespace {

struct IconImage {
  const unsigned char* begin;
  const unsigned char* end;
};

const std::array<IconImage, 6> ICONS{{
    {valmorin_icon_16, valmorin_icon_16_end},
    {valmorin_icon_24, valmorin_icon_24_end},
    {valmorin_icon_32, valmorin_icon_32_end},
    {valmorin_icon_48, valmorin_icon_48_end},
    {valmorin_icon_64, valmorin_icon_64_end},
    {valmorin_icon_256, valmorin_icon_256_end},
}};

}  // namespace

void set_window_icons(GtkWindow* window) {
  GList* pixbufs = nullptr;
  for (const IconImage& icon : ICONS) {
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(icon.begin, icon.end - icon.begin, nullptr));
    // A picture that does not decode is left out; the window still opens.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr)) {
      pixbufs = g_list_append(pixbufs, pixbuf);
    }
  }
  gtk_window_set_icon_list(window, pixbufs);
  // The window keeps its own references to the icons, so the list and the references from decoding
  // are dropped here.
  g_list_free_full(pixbufs, g_object_unref);
}

}  // namespace valmorin
