#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/gtk/gtk_shell_impl.h"

// Last: Xlib's macros (ButtonPress, None) clash with ordinary names.
#include <gdk/gdkx.h>

namespace valmorin {

// For the real-window tests: every dialog shown, whoever built it (the
// shell, GTK or the engine), is described on the standard output once laid
// out and again whenever its size changes, as
//   valmorin-test-dialog: {"window":X id,"title":...,"width":...,"height":...,
//                          "buttons":[{"label":...,"x":...,"y":...,"width":...,"height":...}]}
// with its answering buttons' labels as shown (no mnemonic mark) and their
// places inside the dialog's own X window. Where the window stands, and its
// frame, the test reads from the X server.

namespace {

constexpr const char* LAST_KEY = "valmorin-test-described";
constexpr const char* PENDING_KEY = "valmorin-test-pending";

std::string shown_label(GtkButton* button) {
  const char* label = gtk_button_get_label(button);
  std::string text = label != nullptr ? label : "";
  if (!gtk_button_get_use_underline(button)) return text;
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 1 < text.size()) ++i;  // "__" stands for one
    shown += text[i];
  }
  return shown;
}

void add_buttons(GtkDialog* dialog, GtkWidget* widget, const GtkAllocation& origin, nlohmann::json& buttons) {
  if (GTK_IS_BUTTON(widget) && gtk_widget_get_visible(widget) &&
      gtk_dialog_get_response_for_widget(dialog, widget) != GTK_RESPONSE_NONE) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, GTK_WIDGET(dialog), 0, 0, &x, &y);
    GtkAllocation own{};
    gtk_widget_get_allocation(widget, &own);
    buttons.push_back({{"label", shown_label(GTK_BUTTON(widget))},
                       {"x", x + origin.x},
                       {"y", y + origin.y},
                       {"width", own.width},
                       {"height", own.height}});
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) {
      add_buttons(dialog, GTK_WIDGET(child->data), origin, buttons);
    }
    g_list_free(children);
  }
}

gboolean describe(gpointer data) {
  auto* dialog = static_cast<GtkDialog*>(data);
  g_object_set_data(G_OBJECT(dialog), PENDING_KEY, nullptr);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(dialog));
  if (gtk_widget_get_mapped(GTK_WIDGET(dialog)) && gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) {
    GtkAllocation origin{};
    gtk_widget_get_allocation(GTK_WIDGET(dialog), &origin);
    nlohmann::json buttons = nlohmann::json::array();
    add_buttons(dialog, GTK_WIDGET(dialog), origin, buttons);
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    const nlohmann::json description{{"window", GDK_WINDOW_XID(gdk)},
                                     {"title", title != nullptr ? title : ""},
                                     {"width", gdk_window_get_width(gdk)},
                                     {"height", gdk_window_get_height(gdk)},
                                     {"buttons", buttons}};
    std::string line = description.dump();
    const char* last = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), LAST_KEY));
    if (last == nullptr || line != last) {
      std::printf("valmorin-test-dialog: %s\n", line.c_str());
      std::fflush(stdout);
      g_object_set_data_full(G_OBJECT(dialog), LAST_KEY, g_strdup(line.c_str()), g_free);
    }
  }
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

// Once the dialog's children are laid out too: after the emission at hand.
gboolean on_dialog_signal(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* instance = G_OBJECT(g_value_get_object(&values[0]));
  if (!GTK_IS_DIALOG(instance) || g_object_get_data(instance, PENDING_KEY) != nullptr) return TRUE;
  g_object_set_data(instance, PENDING_KEY, GINT_TO_POINTER(1));
  g_timeout_add(200, describe, g_object_ref(G_OBJECT(instance)));
  return TRUE;
}

}  // namespace

void describe_dialogs_for_tests() {
  g_type_class_ref(GTK_TYPE_DIALOG);
  for (const char* signal : {"map", "size-allocate"}) {
    g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, on_dialog_signal, nullptr, nullptr);
  }
}

}  // namespace valmorin
