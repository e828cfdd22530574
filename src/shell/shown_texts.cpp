#include "shell/shown_texts.h"

#include <string>

namespace valmorin {

namespace {

using K = ShownTextKind;

// Chosen with bench/widget_text_bench: a message box of 512 characters in
// the slowest forms (a combining mark on another, one line a character)
// takes the main thread about 25 ms, one of 1024 up to 120 ms. Titles cost
// little at any length, but a menu of 64 items of 128 characters (many short
// lines each) takes about 60 ms: labels are bounded for the menus, whose
// items are bounded too (menu_hold.h).
constexpr std::size_t MAX_MESSAGE_CHARACTERS = 512;
constexpr std::size_t MAX_LABEL_CHARACTERS = 128;
// The longest path the system takes (Linux's PATH_MAX).
constexpr std::size_t MAX_PATH_CHARACTERS = 4096;

constexpr ShownTextArgument SHOWN_TEXTS[] = {
    {"dialog.message", "message", K::message, "le message d’une boîte de dialogue"},
    {"dialog.message", "title", K::label, "le titre d’une boîte de dialogue"},
    {"dialog.open", "title", K::label, "le titre d’une fenêtre de choix de fichier"},
    {"dialog.open", "defaultPath", K::path, "le chemin de départ d’une fenêtre de choix de fichier"},
    {"dialog.save", "title", K::label, "le titre d’une fenêtre de choix de fichier"},
    {"dialog.save", "defaultPath", K::path, "le chemin de départ d’une fenêtre de choix de fichier"},
    {"menu.new", "text", K::label, "le texte d’un élément de menu"},
    {"menu.new", "id", K::label, "l’identifiant d’un élément de menu"},
    {"menu.new", "accelerator", K::label, "le raccourci d’un élément de menu"},
    {"menu.set_text", "text", K::label, "le texte d’un élément de menu"},
    {"menu.set_accelerator", "accelerator", K::label, "le raccourci d’un élément de menu"},
    {"tray.new", "id", K::label, "l’identifiant d’une icône de zone de notification"},
    {"tray.new", "tooltip", K::message, "l’infobulle d’une icône de zone de notification"},
    {"tray.new", "title", K::label, "le titre d’une icône de zone de notification"},
    {"tray.set_tooltip", "tooltip", K::message, "l’infobulle d’une icône de zone de notification"},
    {"tray.set_title", "title", K::label, "le titre d’une icône de zone de notification"},
    {"tray.set_id", "id", K::label, "l’identifiant d’une icône de zone de notification"},
};

}  // namespace

std::size_t max_shown_characters(ShownTextKind kind) {
  switch (kind) {
    case K::message:
      return MAX_MESSAGE_CHARACTERS;
    case K::label:
      return MAX_LABEL_CHARACTERS;
    case K::path:
      return MAX_PATH_CHARACTERS;
  }
  return 0;
}

std::span<const ShownTextArgument> shown_text_arguments() { return SHOWN_TEXTS; }

std::size_t character_count(std::string_view utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

Result<void> check_shown_texts(std::string_view operation, const nlohmann::json& args) {
  if (!args.is_object()) return {};
  for (const ShownTextArgument& shown : SHOWN_TEXTS) {
    if (shown.operation != operation) continue;
    const auto it = args.find(shown.key);
    if (it == args.end() || !it->is_string()) continue;
    const std::size_t most = max_shown_characters(shown.kind);
    // A text of more bytes than that many characters can take is not counted.
    const std::string& text = it->get_ref<const std::string&>();
    if (text.size() > most && (text.size() > 4 * most || character_count(text) > most)) {
      return fail("Texte trop long pour " + std::string(shown.what) + " : " + std::to_string(most) +
                  " caractères au plus");
    }
  }
  return {};
}

}  // namespace valmorin
