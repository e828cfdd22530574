#include "shell/gtk/file_picker.h"

#include "shell/gtk/dialog_placement.h"
#include "shell/gtk/gobject_ptr.h"

namespace valmorin {

namespace {

constexpr const char* CANCEL_LABEL = "_Annuler";

// GTK's own question before a file is replaced speaks the system's language:
// the picker asks in French instead, over itself and inside the work area.
GtkFileChooserConfirmation confirm_replacement(GtkFileChooser* chooser, gpointer main_window) {
  GCharPtr path(gtk_file_chooser_get_filename(chooser));
  GCharPtr name(g_filename_display_basename(path ? path.get() : ""));
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Un fichier nommé « %s » existe déjà. Voulez-vous le remplacer ?",
      name.get());
  gtk_window_set_title(GTK_WINDOW(question), "Remplacer le fichier");
  gtk_dialog_add_button(GTK_DIALOG(question), CANCEL_LABEL, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Remplacer", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  keep_inside_work_area(GTK_WINDOW(question), static_cast<GtkWidget*>(main_window));
  // The signal wants its answer now, as GTK's own question gives it.
  const gint answer = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  return answer == GTK_RESPONSE_ACCEPT ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME
                                       : GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

}  // namespace

const char* default_picker_title(PickerKind kind) {
  switch (kind) {
    case PickerKind::folder: return "Choisir un dossier";
    case PickerKind::folders: return "Choisir des dossiers";
    case PickerKind::file: return "Choisir un fichier";
    case PickerKind::files: return "Choisir des fichiers";
    case PickerKind::save: return "Enregistrer un fichier";
  }
  return "Choisir un fichier";
}

GtkFileChooser* new_file_picker(GtkWidget* main_window, PickerKind kind, const std::string& title) {
  const GtkFileChooserAction action = kind == PickerKind::save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : kind == PickerKind::folder || kind == PickerKind::folders
                                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A dialog of our own, not GTK's native one, whose window the shell cannot
  // reach: GTK sizes a picker from its font alone (1096 × 822 at the default
  // one, or the size last saved), larger than many screens.
  GtkWidget* picker = gtk_file_chooser_dialog_new(title.empty() ? default_picker_title(kind) : title.c_str(),
                                                  main_window != nullptr ? GTK_WINDOW(main_window) : nullptr, action,
                                                  nullptr, nullptr);
  gtk_dialog_add_button(GTK_DIALOG(picker), CANCEL_LABEL, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(picker), kind == PickerKind::save ? "_Enregistrer" : "_Choisir",
                        GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(picker), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(picker), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(picker), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(picker);
  gtk_file_chooser_set_select_multiple(chooser, kind == PickerKind::files || kind == PickerKind::folders);
  if (kind == PickerKind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(confirm_replacement), main_window);
  }
  keep_inside_work_area(GTK_WINDOW(picker), main_window);
  return chooser;
}

}  // namespace valmorin
