#pragma once
// Where the shell's dialogs may stand: inside the work area of the monitor
// that shows the main window, their frame included.
#include <gtk/gtk.h>

namespace valmorin {

// Call before the dialog is shown. Its size is bounded at once by the work
// area less a frame of usual depth; once mapped, by the work area less the
// frame the window manager really drew, and the dialog is kept inside it
// whenever it moves or changes its size.
// Main thread only; the main window may be null (the primary monitor then).
void keep_inside_work_area(GtkWindow* dialog, GtkWidget* main_window);

// The work area of the monitor that shows the main window (of the primary
// monitor without one); empty when the display tells none.
GdkRectangle work_area_near(GtkWidget* main_window);

}  // namespace valmorin
