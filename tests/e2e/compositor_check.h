#pragma once

namespace valmorin::e2e {

// Whether a compositing manager holds the display's compositing selection
// for screen 0 (the test's own virtual screen, from DISPLAY).
bool compositor_running();

}  // namespace valmorin::e2e
