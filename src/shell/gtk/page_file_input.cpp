#include <string_view>
#include <vector>

#include "shell/gtk/file_picker.h"
#include "shell/gtk/gtk_shell_impl.h"

namespace valmorin {

namespace {

constexpr const char* REQUEST_KEY = "valmorin-file-request";

// The page's only file input takes music: a picker limited to sounds says so.
std::string title_for(WebKitFileChooserRequest* request, bool multiple) {
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  bool sounds_only = types != nullptr && types[0] != nullptr;
  for (const gchar* const* type = types; type != nullptr && *type != nullptr; ++type) {
    if (std::string_view(*type).substr(0, 6) != "audio/") sounds_only = false;
  }
  if (sounds_only) return multiple ? "Choisir des musiques" : "Choisir une musique";
  return default_picker_title(multiple ? PickerKind::files : PickerKind::file);
}

void on_response(GtkDialog* dialog, gint response, gpointer) {
  auto* request = static_cast<WebKitFileChooserRequest*>(g_object_get_data(G_OBJECT(dialog), REQUEST_KEY));
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<const gchar*> paths;
    for (GSList* item = files; item != nullptr; item = item->next) paths.push_back(static_cast<gchar*>(item->data));
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, paths.data());
    g_slist_free_full(files, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));  // lets go of the request
}

}  // namespace

// In place of the engine's own picker, whose title and buttons follow the
// system's language and whose size ignores the screen.
gboolean open_file_input_picker(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  GtkWidget* main_window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooser* chooser = new_file_picker(gtk_widget_is_toplevel(main_window) ? main_window : nullptr,
                                            multiple ? PickerKind::files : PickerKind::file,
                                            title_for(request, multiple));
  if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(chooser, accepted);
  }
  // Dropped unanswered with the picker (the window closing), the request
  // cancels itself.
  g_object_set_data_full(G_OBJECT(chooser), REQUEST_KEY, g_object_ref(request), g_object_unref);
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), nullptr);
  gtk_widget_show(GTK_WIDGET(chooser));
  return TRUE;
}

}  // namespace valmorin
