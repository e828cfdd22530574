// Kept apart from the tests: Xlib's macros (None, True, Status) clash with
// ordinary names.
#include "e2e/compositor_check.h"

#include <X11/Xlib.h>

namespace valmorin::e2e {

bool compositor_running() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool owned = XGetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False)) != None;
  XCloseDisplay(display);
  return owned;
}

}  // namespace valmorin::e2e
