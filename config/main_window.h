#pragma once
// The one window the launcher opens and the page it shows.
#include <cstdint>
#include <string_view>

namespace valmorin {

struct LogicalSize {
  unsigned width = 0;
  unsigned height = 0;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view UI_ENTRY = "index.html";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Valmorin — Dofus Rétro";
inline constexpr LogicalSize MAIN_WINDOW_SIZE{1280, 800};
inline constexpr LogicalSize MAIN_WINDOW_MIN_SIZE{960, 640};
// The page's fixed design canvas, scaled as a whole to the window.
inline constexpr LogicalSize UI_DESIGN_SIZE{1586, 992};
// #0B090A, also the page's own root background, so nothing flashes before it paints.
inline constexpr Rgba WINDOW_BACKGROUND{11, 9, 10, 255};
// The built-in music may start without a click.
inline constexpr std::string_view WEBVIEW_BROWSER_ARGS = "--autoplay-policy=no-user-gesture-required";

// Every setting the launcher gives its window; the shell's defaults hold for the rest.
struct WindowRecord {
  std::string_view label;
  std::string_view page;  // a built-in file, loaded from the shell's own origin
  std::string_view title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  bool centered = true;
  bool decorations = false;  // the page draws its own title bar
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  Rgba background;
  std::string_view browser_args;
};

inline constexpr WindowRecord MAIN_WINDOW{
    .label = MAIN_WINDOW_LABEL,
    .page = UI_ENTRY,
    .title = MAIN_WINDOW_TITLE,
    .inner_size = MAIN_WINDOW_SIZE,
    .min_inner_size = MAIN_WINDOW_MIN_SIZE,
    .background = WINDOW_BACKGROUND,
    .browser_args = WEBVIEW_BROWSER_ARGS,
};

}  // namespace valmorin
