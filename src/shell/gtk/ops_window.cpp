/*
 * Answers the page's window and webview queries and commands against the one GTK window the shell
 * holds. Each operation finds its target through target_window, which accepts only the shell's own
 * label or no label, and fails while no window widget exists. on_window wraps that lookup and
 * turns whatever the query returns into JSON. GTK reports lengths in logical pixels, and they are
 * multiplied by the window's scale factor before being answered. Monitor data is the exception: it
 * uses each monitor's own factor.
 */
#include <string>

#include "shell/gtk/shell_operations.h"

namespace valmorin {

// Positions and sizes are answered in physical pixels, as {x, y} and
// {width, height}; every query acts on the page's own window unless the
// argument "label" names another, and there is no other.

namespace {

// A missing label defaults to the record's own label, so it always matches. Any other text fails,
// and so does every label while the window widget is null.
Result<GtkWindow*> target_window(GtkShell::Impl& shell, const OperationArgs& args) {
  auto label = args.optional_text("label");
  // A "label" that is present but is not text fails here, before the window is looked at.
  if (!label) return std::move(label).take_error();
  const std::string wanted = label->value_or(std::string(shell.record->label));
  if (shell.window_widget == nullptr || wanted != shell.record->label) return fail("Fenêtre introuvable : " + wanted);
  return GTK_WINDOW(shell.window_widget);
}

// A lookup failure is returned unchanged and the query never runs. Otherwise the query's return
// value is wrapped in ordered JSON, so queries may return nullptr, a bool, an int, a string or
// JSON.
template <class Query>
OperationAnswer on_window(GtkShell::Impl& shell, const OperationArgs& args, Query query) {
  auto window = target_window(shell, args);
  if (!window) return std::move(window).take_error();
  return nlohmann::ordered_json(query(*window));
}

nlohmann::ordered_json point(int x, int y) { return {{"x", x}, {"y", y}}; }
nlohmann::ordered_json extent(int width, int height) { return {{"width", width}, {"height", height}}; }

// An integer factor, e.g. 2 on a doubled display, which turns a logical 800 into a physical 1600.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// False while the widget has no GdkWindow yet, so an unrealized window reads as neither
// fullscreen, iconified nor above.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && (gdk_window_get_state(gdk) & state) != 0;
}

// Geometry and work area are scaled by this monitor's factor, not the window's: a monitor at x
// 1920 with factor 2 answers 3840. A null monitor becomes JSON null, and a monitor with no model
// gets a null name.
nlohmann::ordered_json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model == nullptr ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(model)},
      {"position", point(area.x * scale, area.y * scale)},
      {"size", extent(area.width * scale, area.height * scale)},
      {"workArea",
       {{"position", point(work.x * scale, work.y * scale)}, {"size", extent(work.width * scale, work.height * scale)}}},
      {"scaleFactor", scale},
  };
}

// Where the page's view sits, in logical pixels: inside the toplevel (whose
// X window also holds the frame's edges), or inside the window's content.
GdkRectangle view_area(GtkShell::Impl& shell, GtkWidget* relative_to) {
  // Zeroed, so a missing view or anchor answers {0, 0, 0, 0}.
  GdkRectangle area{0, 0, 0, 0};
  if (shell.view == nullptr || relative_to == nullptr) return area;
  // The allocation gives the size. Its x and y are relative to the view's parent, so they are
  // replaced by the translated origin when the translation succeeds and kept otherwise.
  gtk_widget_get_allocation(GTK_WIDGET(shell.view), &area);
  int x = 0, y = 0;
  if (gtk_widget_translate_coordinates(GTK_WIDGET(shell.view), relative_to, 0, 0, &x, &y)) {
    area.x = x;
    area.y = y;
  }
  return area;
}

}  // namespace

// Iconifying is only a request to the window manager; the answer is null at once, without waiting
// for the window to change state.
OperationAnswer window_minimize(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    gtk_window_iconify(window);
    return nullptr;
  });
}

// The window is looked up only to check the label. Closing is left to the shell's request_close
// rather than done to the widget here.
OperationAnswer window_close(GtkShell::Impl& shell, const OperationArgs& args) {
  auto window = target_window(shell, args);
  if (!window) return std::move(window).take_error();
  shell.request_close();
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer window_start_dragging(GtkShell::Impl& shell, const OperationArgs& args) {
  auto window = target_window(shell, args);
  if (!window) return std::move(window).take_error();
  // A copy of the last button press the shell recorded, whose root coordinates and time the move
  // drag needs. Button 0 means no press, so no drag starts, yet the call still answers null.
  const ButtonPress press = shell.last_press;
  if (press.button != 0) {
    gtk_window_begin_move_drag(*window, static_cast<gint>(press.button), press.x_root, press.y_root, press.time);
  }
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer window_toggle_maximize(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return nullptr;
  });
}

OperationAnswer window_title(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    const char* title = gtk_window_get_title(window);
    return std::string(title == nullptr ? "" : title);
  });
}

// Dark when the settings prefer a dark theme, or when the theme name contains "dark" in any case:
// "Adwaita-Dark" lowercases to "adwaita-dark" and matches. Otherwise light, including when no
// theme name is set.
OperationAnswer window_theme(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-application-prefer-dark-theme", &prefer_dark,
                 "gtk-theme-name", &theme, nullptr);
    // Owns the string g_object_get handed out, so it is freed when the query returns.
    GCharPtr owned(theme);
    GCharPtr lower(owned ? g_ascii_strdown(owned.get(), -1) : nullptr);
    const bool dark = prefer_dark || (lower && std::string(lower.get()).find("dark") != std::string::npos);
    return std::string(dark ? "dark" : "light");
  });
}

OperationAnswer window_scale_factor(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return scale_of(window); });
}

// The toplevel's screen origin plus the view's offset inside the toplevel, then scaled. For
// example, origin (100, 50), view at (0, 30) and scale 2 give {200, 160}. Without a GdkWindow the
// origin stays (0, 0).
OperationAnswer window_inner_position(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [&shell](GtkWindow* window) {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_origin(gdk, &x, &y);
    const GdkRectangle area = view_area(shell, shell.window_widget);
    const int scale = scale_of(window);
    return point((x + area.x) * scale, (y + area.y) * scale);
  });
}

// The frame position the window manager reports, in logical pixels, scaled like every other
// length.
OperationAnswer window_outer_position(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    const int scale = scale_of(window);
    return point(x * scale, y * scale);
  });
}

// Measured against the layout. Only the size is used here, so the anchor matters only in that a
// null layout answers {0, 0}.
OperationAnswer window_inner_size(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [&shell](GtkWindow* window) {
    const GdkRectangle area = view_area(shell, shell.layout);
    const int scale = scale_of(window);
    return extent(area.width * scale, area.height * scale);
  });
}

// gtk_window_get_size gives the toplevel's size in logical pixels; it is scaled to physical pixels
// here.
OperationAnswer window_outer_size(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    const int scale = scale_of(window);
    return extent(width * scale, height * scale);
  });
}

OperationAnswer window_is_fullscreen(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return has_state(window, GDK_WINDOW_STATE_FULLSCREEN); });
}

OperationAnswer window_is_minimized(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return has_state(window, GDK_WINDOW_STATE_ICONIFIED); });
}

OperationAnswer window_is_maximized(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return gtk_window_is_maximized(window) != FALSE; });
}

OperationAnswer window_is_focused(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return gtk_window_is_active(window) != FALSE; });
}

OperationAnswer window_is_decorated(GtkShell::Impl& shell, const OperationArgs& args) {
  // The window draws no title bar of its own: only its shadow and edges.
  return on_window(shell, args, [&shell](GtkWindow*) { return shell.record->decorations; });
}

OperationAnswer window_is_resizable(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return gtk_window_get_resizable(window) != FALSE; });
}

// Answers true only when the record allows maximizing and the window is also resizable.
OperationAnswer window_is_maximizable(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [&shell](GtkWindow* window) {
    return shell.record->maximizable && gtk_window_get_resizable(window) != FALSE;
  });
}

// Read from the record alone; GTK is not asked.
OperationAnswer window_is_minimizable(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [&shell](GtkWindow*) { return shell.record->minimizable; });
}

OperationAnswer window_is_closable(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return gtk_window_get_deletable(window) != FALSE; });
}

OperationAnswer window_is_visible(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE; });
}

OperationAnswer window_is_enabled(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args,
                   [](GtkWindow* window) { return gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE; });
}

OperationAnswer window_is_always_on_top(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) { return has_state(window, GDK_WINDOW_STATE_ABOVE); });
}

// Null while the window has no GdkWindow, since GDK needs one to find the monitor the window is
// on.
OperationAnswer window_current_monitor(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    return gdk == nullptr ? nlohmann::ordered_json(nullptr)
                          : monitor_json(gdk_display_get_monitor_at_window(display, gdk));
  });
}

// GDK may report no primary monitor; monitor_json turns that into JSON null.
OperationAnswer window_primary_monitor(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window))));
  });
}

// One entry per monitor GDK reports, in index order; a display with no monitors gives an empty
// array.
OperationAnswer window_available_monitors(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    nlohmann::ordered_json monitors = nlohmann::ordered_json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return monitors;
  });
}

// Both coordinates are checked before the window is looked up, so a missing or non-numeric x or y
// fails first.
OperationAnswer window_monitor_from_point(GtkShell::Impl& shell, const OperationArgs& args) {
  auto x = args.number("x");
  if (!x) return std::move(x).take_error();
  auto y = args.number("y");
  if (!y) return std::move(y).take_error();
  return on_window(shell, args, [x = *x, y = *y](GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // The point is physical; the display lays its monitors out in logical pixels.
    const double scale = scale_of(window);
    // Divides by the window's factor, not each monitor's, and truncates: x 3001 at scale 2 becomes
    // 1500. Edges are half-open, so a point on a monitor's right or bottom edge falls to its
    // neighbour, and a point on no monitor answers null.
    const int lx = static_cast<int>(x / scale), ly = static_cast<int>(y / scale);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      if (lx >= area.x && lx < area.x + area.width && ly >= area.y && ly < area.y + area.height) {
        return monitor_json(monitor);
      }
    }
    return nlohmann::ordered_json(nullptr);
  });
}

// The default seat's pointer position, scaled by the window's factor; with no pointer device the
// answer is {0, 0}.
OperationAnswer window_cursor_position(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [](GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
    const int scale = scale_of(window);
    return point(x * scale, y * scale);
  });
}

// Needs no "label" argument and lists at most one label; the list is empty while the window widget
// is null.
OperationAnswer window_all_windows(GtkShell::Impl& shell, const OperationArgs&) {
  nlohmann::ordered_json labels = nlohmann::ordered_json::array();
  if (shell.window_widget != nullptr) labels.push_back(std::string(shell.record->label));
  return labels;
}

// Still looks the window up, so a wrong label fails, and otherwise answers null.
OperationAnswer window_mobile_identity(GtkShell::Impl& shell, const OperationArgs& args) {
  // Only a mobile window has an activity or a scene; a desktop one has neither.
  return on_window(shell, args, [](GtkWindow*) { return nullptr; });
}

// At most one entry, present while the view exists; the webview and its window share the record's
// label.
OperationAnswer webview_all_webviews(GtkShell::Impl& shell, const OperationArgs&) {
  nlohmann::ordered_json views = nlohmann::ordered_json::array();
  if (shell.view != nullptr) {
    const std::string label(shell.record->label);
    views.push_back({{"label", label}, {"windowLabel", label}});
  }
  return views;
}

// The view's offset inside the layout, in physical pixels; it is zero when either widget is null.
OperationAnswer webview_position(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [&shell](GtkWindow* window) {
    const GdkRectangle area = view_area(shell, shell.layout);
    const int scale = scale_of(window);
    return point(area.x * scale, area.y * scale);
  });
}

// Relative to the layout like the position, so this answers the same size as window_inner_size.
OperationAnswer webview_size(GtkShell::Impl& shell, const OperationArgs& args) {
  return on_window(shell, args, [&shell](GtkWindow* window) {
    const GdkRectangle area = view_area(shell, shell.layout);
    const int scale = scale_of(window);
    return extent(area.width * scale, area.height * scale);
  });
}

// Refused when the view's settings have developer extras off. Otherwise this toggles the
// inspector, closing it when it is open and showing it when it is not.
OperationAnswer webview_toggle_devtools(GtkShell::Impl& shell, const OperationArgs& args) {
  auto window = target_window(shell, args);
  if (!window) return std::move(window).take_error();
  // The engine's own default holds: its developer tools are off.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(shell.view))) {
    return fail("Les outils de développement ne sont pas activés dans ce launcher.");
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(shell.view);
  // A non-null inspector web view is taken here as the sign that the inspector is open.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
