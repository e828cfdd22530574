/*
 * Checks check_shown_texts against a table of each operation and argument key whose text a widget
 * shows, the bound in characters, and the exact French refusal. Each text is tried at its bound
 * and one past it, using characters of one to four UTF-8 bytes. It is also tried with combining
 * marks, and with the argument missing, null, of another type, or inside a non-object. A second
 * test compares the table with shown_text_arguments(), checks that is_granted accepts each listed
 * operation for "main", and checks that a same-named key of another operation is not bounded.
 */
#include "shell/shown_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "config/page_grants.h"

namespace valmorin {
namespace {

// One row per shown text: the operation, the argument key, the most characters taken, and the
// error expected one character past.
struct Case {
  const char* operation;
  const char* key;
  std::size_t most;
  const char* refusal;
};

const Case CASES[] = {
    {"dialog.message", "message", 512,
     "Texte trop long pour le message d’une boîte de dialogue : 512 caractères au plus"},
    {"dialog.message", "title", 128, "Texte trop long pour le titre d’une boîte de dialogue : 128 caractères au plus"},
    {"dialog.open", "title", 128,
     "Texte trop long pour le titre d’une fenêtre de choix de fichier : 128 caractères au plus"},
    {"dialog.open", "defaultPath", 4096,
     "Texte trop long pour le chemin de départ d’une fenêtre de choix de fichier : 4096 caractères au plus"},
    {"dialog.save", "title", 128,
     "Texte trop long pour le titre d’une fenêtre de choix de fichier : 128 caractères au plus"},
    {"dialog.save", "defaultPath", 4096,
     "Texte trop long pour le chemin de départ d’une fenêtre de choix de fichier : 4096 caractères au plus"},
    {"menu.new", "text", 128, "Texte trop long pour le texte d’un élément de menu : 128 caractères au plus"},
    {"menu.new", "id", 128, "Texte trop long pour l’identifiant d’un élément de menu : 128 caractères au plus"},
    {"menu.new", "accelerator", 128, "Texte trop long pour le raccourci d’un élément de menu : 128 caractères au plus"},
    {"menu.set_text", "text", 128, "Texte trop long pour le texte d’un élément de menu : 128 caractères au plus"},
    {"menu.set_accelerator", "accelerator", 128,
     "Texte trop long pour le raccourci d’un élément de menu : 128 caractères au plus"},
    {"tray.new", "id", 128,
     "Texte trop long pour l’identifiant d’une icône de zone de notification : 128 caractères au plus"},
    {"tray.new", "tooltip", 512,
     "Texte trop long pour l’infobulle d’une icône de zone de notification : 512 caractères au plus"},
    {"tray.new", "title", 128,
     "Texte trop long pour le titre d’une icône de zone de notification : 128 caractères au plus"},
    {"tray.set_tooltip", "tooltip", 512,
     "Texte trop long pour l’infobulle d’une icône de zone de notification : 512 caractères au plus"},
    {"tray.set_title", "title", 128,
     "Texte trop long pour le titre d’une icône de zone de notification : 128 caractères au plus"},
    {"tray.set_id", "id", 128,
     "Texte trop long pour l’identifiant d’une icône de zone de notification : 128 caractères au plus"},
};

// Builds `count` copies of the unit; for example repeated("é", 3) is three characters but six
// bytes.
std::string repeated(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(ShownTexts, EachTextAWidgetShowsIsTakenUpToItsBoundInCharactersAndRefusedOnePast) {
  for (const Case& c : CASES) {
    const std::string where = std::string(c.operation) + " " + c.key;
    // Characters, not bytes: four-byte characters up to the bound pass.
    for (std::string_view unit : {"W", "é", "鬱", "\xF0\x92\x90\xA6"}) {
      // The extra "rid" argument shows that other arguments beside the text do not change the
      // outcome.
      auto at_bound = check_shown_texts(c.operation, {{c.key, repeated(unit, c.most)}, {"rid", 1}});
      EXPECT_TRUE(at_bound.ok()) << where << " " << unit << ": " << at_bound.error();
      auto past = check_shown_texts(c.operation, {{c.key, repeated(unit, c.most + 1)}, {"rid", 1}});
      ASSERT_FALSE(past.ok()) << where << " " << unit;
      EXPECT_EQ(past.error(), c.refusal) << where;
    }
    // A combining mark is a character of its own.
    std::string marked = "a";  // not operator+ on a literal: GCC 12 at -O2 warns (-Wrestrict)
    // "a" followed by `most` combining acute marks is `most` + 1 characters when each mark counts
    // alone, so it must be refused.
    marked += repeated("\xCC\x81", c.most);
    auto marks = check_shown_texts(c.operation, {{c.key, marked}});
    EXPECT_FALSE(marks.ok()) << where;
    // Absent, null or not a text: left to the operation's own reading.
    for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{c.key, nullptr}},
                                        nlohmann::json{{c.key, 5}}, nlohmann::json::array()}) {
      // Missing, null and number values, and an array instead of an object, all pass this check.
      EXPECT_TRUE(check_shown_texts(c.operation, args).ok()) << where << " " << args.dump();
    }
  }
}

TEST(ShownTexts, TheTableNamesEveryShownTextOfAGrantedOperationAndNoOther) {
  std::set<std::pair<std::string, std::string>> expected;
  for (const Case& c : CASES) expected.emplace(c.operation, c.key);
  std::set<std::pair<std::string, std::string>> listed;
  for (const ShownTextArgument& shown : shown_text_arguments()) {
    listed.emplace(shown.operation, shown.key);
    // Every listed operation must be one that is_granted accepts for "main" with these arguments.
    EXPECT_TRUE(is_granted("main", true, shown.operation)) << shown.operation;
  }
  // Set equality: the listing may neither miss a row of CASES nor add one.
  EXPECT_EQ(listed, expected);
  // Another operation's text of that name is not a shown one.
  EXPECT_TRUE(check_shown_texts("path.join", {{"message", std::string(1 << 20, 'W')}}).ok());
  EXPECT_TRUE(check_shown_texts("event.emit", {{"title", std::string(1 << 20, 'W')}}).ok());
}

}  // namespace
}  // namespace valmorin
