/*
 * Shows the page's message boxes and file pickers as GTK dialogs that answer later rather than at
 * once. Each entry point first rejects the reply when the shell has no dialogs handler. Otherwise
 * it builds a modal dialog over the main window and attaches a heap copy of the CallReply to the
 * dialog object. It then connects a response handler that resolves that copy and destroys the
 * dialog, which frees the copy. Message boxes resolve true or false from the button pressed, and
 * file pickers resolve a path, an array of paths, or null.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "common/text.h"
#include "shell/gtk/dialog_placement.h"
#include "shell/gtk/file_picker.h"
#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

// Any value that is not a JSON string reads as the empty string, which callers treat as not given:
// a default title, an information box, a lone OK button or no start path.
std::string text_or_empty(const OperationArgs& args, const char* key) {
  const nlohmann::json& value = args.value(key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Only a JSON true counts, so the string "true" or the number 1 both read as false.
bool flag(const OperationArgs& args, const char* key) {
  const nlohmann::json& value = args.value(key);
  return value.is_boolean() && value.get<bool>();
}

// Returns true after rejecting the reply, so the caller must return without touching the reply
// again. Returns false, leaving the reply alone, when a dialogs handler is set.
bool dialogs_refused(GtkShell::Impl& shell, const CallReply& reply) {
  if (shell.handlers.dialogs) return false;
  reply.reject("Les boîtes de dialogue ne sont pas disponibles.");
  return true;
}

// Unknown kinds fall back to an information box; for example, "question" gives GTK_MESSAGE_INFO.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// The buttons each box shows, in French whatever the system's language (GTK's
// own sets follow it); the first answers true, and is the default, as in the
// system's own message boxes. Laid out as GTK lays out its own sets.
struct BoxButton {
  const char* label;
  GtkResponseType response;
};
struct BoxButtons {
  const char* kind;
  BoxButton first;
  std::optional<BoxButton> second;
};
constexpr BoxButtons BOX_BUTTONS[] = {
    {"ok", {"_OK", GTK_RESPONSE_OK}, std::nullopt},
    {"ok_cancel", {"_OK", GTK_RESPONSE_OK}, BoxButton{"_Annuler", GTK_RESPONSE_CANCEL}},
    {"yes_no", {"_Oui", GTK_RESPONSE_YES}, BoxButton{"_Non", GTK_RESPONSE_NO}},
};

// Unknown kinds, such as "yes_no_cancel", fall back to the first entry, a lone OK button.
const BoxButtons& box_buttons(const std::string& kind) {
  for (const BoxButtons& buttons : BOX_BUTTONS) {
    if (kind == buttons.kind) return buttons;
  }
  return BOX_BUTTONS[0];
}

// Room the box keeps around its text for the frame, its margins and its row
// of buttons.
constexpr int BOX_ROOM_AROUND_TEXT = 200;

// A long text scrolls inside the box, which stays within the work area with
// its buttons in view.
void scroll_long_text(GtkMessageDialog* dialog, int most_text_height) {
  // The message area's first child is taken as the main text. If it is not a label, the box is
  // left as built and the text never scrolls.
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  GtkWidget* text = children != nullptr ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  if (!GTK_IS_LABEL(text)) return;
  // Only vertical scrolling is allowed, and the scroller takes the label's natural size up to
  // most_text_height, so a short text shows no scrollbar.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  // The clamp keeps the limit positive on a small work area: a 150-pixel area gives 150 - 200 =
  // -50, raised to 1.
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), std::max(1, most_text_height));
  // The extra reference keeps the label alive between leaving the area, which drops the area's
  // reference, and joining the scroller.
  g_object_ref(text);
  gtk_container_remove(GTK_CONTAINER(area), text);
  gtk_container_add(GTK_CONTAINER(scroller), text);
  g_object_unref(text);
  gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);
  // Moved to position 0, where the label stood, so the main text stays above any secondary text.
  gtk_box_reorder_child(GTK_BOX(area), scroller, 0);
  // New GTK 3 widgets start hidden, and gtk_widget_show on the dialog later does not reach them,
  // so the scroller is shown here.
  gtk_widget_show(scroller);
}

// The reply travels with the dialog and is freed with it.
void attach_reply(GObject* dialog, const CallReply& reply) {
  // The destroy notifier deletes the heap copy when the dialog is finalized. The reply therefore
  // outlives the calling handler and is freed once, whether or not a response ever comes.
  g_object_set_data_full(dialog, "valmorin-reply", new CallReply(reply),
                         [](gpointer data) { delete static_cast<CallReply*>(data); });
}

// Precondition: attach_reply has run on this dialog before any response can arrive.
const CallReply& attached_reply(gpointer dialog) {
  return *static_cast<CallReply*>(g_object_get_data(G_OBJECT(dialog), "valmorin-reply"));
}

// Any other response, including the dismissing button or closing the window, resolves false.
void on_message_response(GtkDialog* dialog, gint response, gpointer) {
  // ask and confirm answer true for their first button.
  attached_reply(dialog).resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  // Destroying the dialog frees the attached reply, so the reference used above must not be
  // touched after this line.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// In multiple mode the result is the array of names, possibly empty. Otherwise it is the first
// name, or JSON null when GTK returned none.
nlohmann::ordered_json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (GSList* item = files; item != nullptr; item = item->next) {
    paths.push_back(utf8_lossy(static_cast<const char*>(item->data)));
  }
  // Frees the list and every name string GTK handed over with it.
  g_slist_free_full(files, g_free);
  if (multiple) return paths;
  return paths.empty() ? nlohmann::ordered_json(nullptr) : paths.front();
}

// The multiple flag arrives through the user-data pointer set in show_file_picker.
void on_picker_response(GtkDialog* dialog, gint response, gpointer data) {
  const bool multiple = GPOINTER_TO_INT(data) != 0;
  const CallReply& reply = attached_reply(dialog);
  // Only ACCEPT counts as a choice. Every other response, including closing the window, resolves
  // null.
  if (response == GTK_RESPONSE_ACCEPT) {
    reply.resolve(chosen_paths(GTK_FILE_CHOOSER(dialog), multiple));
  } else {
    reply.resolve(nullptr);  // cancelled
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Declared ahead so that dialog_open and dialog_save can call it; the definition sits in the
// second anonymous namespace below.
void show_file_picker(GtkShell::Impl& shell, const OperationArgs& args, bool save, const CallReply& reply);

}  // namespace

// Resolves true for OK or Yes and false otherwise; nothing is sent back until the user answers.
void dialog_message(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  if (dialogs_refused(shell, reply)) return;
  const std::string message = text_or_empty(args, "message");
  // GTK_BUTTONS_NONE leaves the buttons to the table below. The message goes through "%s", so any
  // % in it shows literally.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(shell.window_widget),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                         GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(text_or_empty(args, "kind")), GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  const std::string title = text_or_empty(args, "title");
  // An empty or non-string title falls back to a fixed window title.
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Valmorin" : title.c_str());
  const BoxButtons& buttons = box_buttons(text_or_empty(args, "buttons"));
  // The optional second button is added first, so the answering button ends the row.
  if (buttons.second) gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.second->label, buttons.second->response);
  gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.first.label, buttons.first.response);
  // Enter presses the first button, so the default answer is true.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.first.response);
  // For example, a 1000-pixel work area lets the text grow to 800 pixels before it scrolls.
  scroll_long_text(GTK_MESSAGE_DIALOG(dialog), work_area_near(shell.window_widget).height - BOX_ROOM_AROUND_TEXT);
  keep_inside_work_area(GTK_WINDOW(dialog), shell.window_widget);
  // Attached before the signal is connected and the box is shown, so the response handler always
  // finds the reply.
  attach_reply(G_OBJECT(dialog), reply);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
  // Returns at once. The modal box runs on the main loop, and on_message_response answers the
  // reply.
  gtk_widget_show(dialog);
}

void dialog_open(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  // Open and save differ only in the save flag. When dialogs are refused, the reply has already
  // been rejected.
  if (!dialogs_refused(shell, reply)) show_file_picker(shell, args, false, reply);
}

void dialog_save(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  if (!dialogs_refused(shell, reply)) show_file_picker(shell, args, true, reply);
}

namespace {

// A string defaultPath is first checked by args.path, and a failure rejects the reply before any
// dialog exists. Non-string values are ignored.
void show_file_picker(GtkShell::Impl& shell, const OperationArgs& args, bool save, const CallReply& reply) {
  if (args.value("defaultPath").is_string()) {
    if (auto start = args.path("defaultPath"); !start) return reply.reject(start.error());
  }
  // A save picker never takes directory or multiple, so a save with multiple set to true still
  // resolves one path or null.
  const bool directory = !save && flag(args, "directory");
  const bool multiple = !save && flag(args, "multiple");
  // For example, open with directory and multiple both true gives PickerKind::folders, and open
  // with neither gives PickerKind::file.
  const PickerKind kind = save        ? PickerKind::save
                          : directory ? (multiple ? PickerKind::folders : PickerKind::folder)
                          : multiple  ? PickerKind::files
                                      : PickerKind::file;
  GtkFileChooser* chooser = new_file_picker(shell.window_widget, kind, text_or_empty(args, "title"));
  if (const std::string start = text_or_empty(args, "defaultPath"); !start.empty()) {
    // An existing directory becomes the starting folder. Anything else, including a file not yet
    // created, is preset as the file name.
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  attach_reply(G_OBJECT(chooser), reply);
  // The multiple flag travels as the user-data pointer, so nothing has to be allocated or freed
  // for it.
  g_signal_connect(chooser, "response", G_CALLBACK(on_picker_response), GINT_TO_POINTER(multiple ? 1 : 0));
  gtk_widget_show(GTK_WIDGET(chooser));
}

}  // namespace

}  // namespace valmorin
