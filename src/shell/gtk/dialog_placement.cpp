#include "shell/gtk/dialog_placement.h"

#include <algorithm>

namespace valmorin {

namespace {

// Room kept for the window manager's title bar and edges until it has framed
// the dialog; the real frame replaces it once the dialog is mapped.
constexpr int FRAME_ALLOWANCE_WIDTH = 16;
constexpr int FRAME_ALLOWANCE_HEIGHT = 48;

// What a dialog keeps for its placement: the work area, and the largest size
// last given to it.
struct Fit {
  GdkRectangle area;
  int most_width, most_height;
};
constexpr const char* FIT_KEY = "valmorin-fit";

}  // namespace

GdkRectangle work_area_near(GtkWidget* main_window) {
  GdkDisplay* display = main_window != nullptr ? gtk_widget_get_display(main_window) : gdk_display_get_default();
  GdkRectangle area{0, 0, 0, 0};
  if (display == nullptr) return area;
  GdkMonitor* monitor = nullptr;
  if (main_window != nullptr) {
    if (GdkWindow* shown = gtk_widget_get_window(main_window)) monitor = gdk_display_get_monitor_at_window(display, shown);
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

namespace {

void limit_size(GtkWindow* dialog, int most_width, int most_height) {
  GdkGeometry limits{};
  limits.max_width = std::max(1, most_width);
  limits.max_height = std::max(1, most_height);
  gtk_window_set_geometry_hints(dialog, nullptr, &limits, GDK_HINT_MAX_SIZE);
  int width = 0, height = 0;
  gtk_window_get_default_size(dialog, &width, &height);
  if (width > limits.max_width || height > limits.max_height) {
    gtk_window_set_default_size(dialog, std::min(width, limits.max_width), std::min(height, limits.max_height));
  }
}

// Once mapped the frame is known (its depth differs between managers and
// themes), and again at every move or resize: a dialog may still change its
// own size after it is shown (a file picker does).
gboolean keep_inside(GtkWidget* widget, GdkEvent*, gpointer) {
  auto* fit = static_cast<Fit*>(g_object_get_data(G_OBJECT(widget), FIT_KEY));
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (fit == nullptr || gdk == nullptr || !gtk_widget_get_mapped(widget)) return FALSE;
  const GdkRectangle* area = &fit->area;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
  const int frame_width = std::max(0, frame.width - width), frame_height = std::max(0, frame.height - height);
  const int most_width = std::max(1, area->width - frame_width), most_height = std::max(1, area->height - frame_height);
  GtkWindow* dialog = GTK_WINDOW(widget);
  if (fit->most_width != most_width || fit->most_height != most_height) {
    fit->most_width = most_width;
    fit->most_height = most_height;
    limit_size(dialog, most_width, most_height);
  }
  const int fitted_width = std::min(width, most_width), fitted_height = std::min(height, most_height);
  if (fitted_width != width || fitted_height != height) gtk_window_resize(dialog, fitted_width, fitted_height);
  // With the default gravity a move places the frame's outer corner.
  const int x = std::clamp(frame.x, area->x, std::max(area->x, area->x + area->width - fitted_width - frame_width));
  const int y = std::clamp(frame.y, area->y, std::max(area->y, area->y + area->height - fitted_height - frame_height));
  if (x != frame.x || y != frame.y) gtk_window_move(dialog, x, y);
  return FALSE;
}

}  // namespace

void keep_inside_work_area(GtkWindow* dialog, GtkWidget* main_window) {
  const GdkRectangle area = work_area_near(main_window);
  if (area.width <= 0 || area.height <= 0) return;
  Fit* fit = g_new0(Fit, 1);
  *fit = Fit{area, area.width - FRAME_ALLOWANCE_WIDTH, area.height - FRAME_ALLOWANCE_HEIGHT};
  g_object_set_data_full(G_OBJECT(dialog), FIT_KEY, fit, g_free);
  limit_size(dialog, fit->most_width, fit->most_height);
  gtk_window_set_position(dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  g_signal_connect(dialog, "map-event", G_CALLBACK(keep_inside), nullptr);
  g_signal_connect(dialog, "configure-event", G_CALLBACK(keep_inside), nullptr);
}

}  // namespace valmorin
