#pragma once
// The shell's file and folder pickers, for the page's dialog operations and
// for its file inputs: French titles and buttons whatever the system's
// language, sized and placed inside the main window's work area.
#include <gtk/gtk.h>

#include <string>

namespace valmorin {

enum class PickerKind { folder, folders, file, files, save };

// A modal picker over the main window, not yet shown; it answers
// GTK_RESPONSE_ACCEPT when the player chooses. An empty title gives the
// kind's own. Main thread only; the caller destroys it.
GtkFileChooser* new_file_picker(GtkWidget* main_window, PickerKind kind, const std::string& title);

// The title a picker of this kind gets when none is given.
const char* default_picker_title(PickerKind kind);

}  // namespace valmorin
