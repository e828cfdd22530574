#pragma once
// The texts a page hands a native widget: a dialog's message and title, a
// picker's title and starting path, a menu item's text and shortcut, a tray
// icon's tooltip and title, and the ids that menus and tray icons keep. GTK
// lays a text out on the main thread in a time that grows with its length,
// so each kind of text has a bound in characters, under which the longest
// allowed text is shown within a tenth of a second on a loaded machine; a
// longer text is refused, never cut. One table names every such argument and
// is checked before any shell operation runs.
#include <cstddef>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace valmorin {

enum class ShownTextKind {
  message,  // laid out over many lines: a dialog's message, a tooltip
  label,    // one line: titles, menu items, shortcuts, ids
  path,     // a starting path for a picker
};

struct ShownTextArgument {
  std::string_view operation;
  std::string_view key;
  ShownTextKind kind;
  std::string_view what;  // for the refusal: "Texte trop long pour <what> : ..."
};

// The most characters of each kind.
std::size_t max_shown_characters(ShownTextKind kind);

// Every argument of a shell operation that reaches a native widget.
std::span<const ShownTextArgument> shown_text_arguments();

// Characters (Unicode code points) of a UTF-8 text.
std::size_t character_count(std::string_view utf8);

// Refuses the operation when one of its shown texts is longer than its kind
// allows, naming the bound. Arguments that are not texts are left to the
// operation's own reading.
Result<void> check_shown_texts(std::string_view operation, const nlohmann::json& args);

}  // namespace valmorin
