#include <memory>
#include <string>

#include "common/text.h"
#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

std::string text_or_empty(const OperationArgs& args, const char* key) {
  const nlohmann::json& value = args.value(key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool flag(const OperationArgs& args, const char* key) {
  const nlohmann::json& value = args.value(key);
  return value.is_boolean() && value.get<bool>();
}

bool dialogs_refused(GtkShell::Impl& shell, const CallReply& reply) {
  if (shell.handlers.dialogs) return false;
  reply.reject("Les boîtes de dialogue ne sont pas disponibles.");
  return true;
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(const std::string& buttons) {
  if (buttons == "ok_cancel") return GTK_BUTTONS_OK_CANCEL;
  if (buttons == "yes_no") return GTK_BUTTONS_YES_NO;
  return GTK_BUTTONS_OK;
}

// The reply travels with the dialog and is freed with it.
void attach_reply(GObject* dialog, const CallReply& reply) {
  g_object_set_data_full(dialog, "valmorin-reply", new CallReply(reply),
                         [](gpointer data) { delete static_cast<CallReply*>(data); });
}

const CallReply& attached_reply(gpointer dialog) {
  return *static_cast<CallReply*>(g_object_get_data(G_OBJECT(dialog), "valmorin-reply"));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer) {
  // ask and confirm answer true for their first button.
  attached_reply(dialog).resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

nlohmann::ordered_json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (GSList* item = files; item != nullptr; item = item->next) {
    paths.push_back(utf8_lossy(static_cast<const char*>(item->data)));
  }
  g_slist_free_full(files, g_free);
  if (multiple) return paths;
  return paths.empty() ? nlohmann::ordered_json(nullptr) : paths.front();
}

void on_picker_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const bool multiple = GPOINTER_TO_INT(data) != 0;
  const CallReply& reply = attached_reply(dialog);
  if (response == GTK_RESPONSE_ACCEPT) {
    reply.resolve(chosen_paths(GTK_FILE_CHOOSER(dialog), multiple));
  } else {
    reply.resolve(nullptr);  // cancelled
  }
  g_object_unref(dialog);  // the reference that show_file_picker left to this handler
}

void show_file_picker(GtkShell::Impl& shell, const OperationArgs& args, bool save, const CallReply& reply);

}  // namespace

void dialog_message(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  if (dialogs_refused(shell, reply)) return;
  const std::string message = text_or_empty(args, "message");
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(shell.window_widget),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                                         GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(text_or_empty(args, "kind")),
                                             buttons_type(text_or_empty(args, "buttons")), "%s", message.c_str());
  const std::string title = text_or_empty(args, "title");
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Valmorin" : title.c_str());
  // The first button is the default, as in the system's own message boxes.
  const std::string buttons = text_or_empty(args, "buttons");
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons == "yes_no" ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  attach_reply(G_OBJECT(dialog), reply);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
  gtk_widget_show(dialog);
}

void dialog_open(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  if (!dialogs_refused(shell, reply)) show_file_picker(shell, args, false, reply);
}

void dialog_save(GtkShell::Impl& shell, const OperationArgs& args, const CallReply& reply) {
  if (!dialogs_refused(shell, reply)) show_file_picker(shell, args, true, reply);
}

namespace {

void show_file_picker(GtkShell::Impl& shell, const OperationArgs& args, bool save, const CallReply& reply) {
  if (args.value("defaultPath").is_string()) {
    if (auto start = args.path("defaultPath"); !start) return reply.reject(start.error());
  }
  const bool directory = !save && flag(args, "directory");
  const bool multiple = !save && flag(args, "multiple");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text_or_empty(args, "title");
  GtkFileChooserNative* picker =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), GTK_WINDOW(shell.window_widget), action,
                                  save ? "_Enregistrer" : "_Choisir", "_Annuler");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(picker);
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const std::string start = text_or_empty(args, "defaultPath"); !start.empty()) {
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(picker), TRUE);
  attach_reply(G_OBJECT(picker), reply);
  g_signal_connect(picker, "response", G_CALLBACK(on_picker_response), GINT_TO_POINTER(multiple ? 1 : 0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(picker));
}

}  // namespace

}  // namespace valmorin
