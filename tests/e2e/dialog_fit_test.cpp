// Every dialog the shell opens, on a 1280 x 800 screen under a compositing
// window manager, with GTK's own texts in English: its frame lies inside the
// work area, its buttons are on the screen, and its title and buttons are
// French. CTest gives this suite its small screen (tests/e2e/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/managed_window.h"

namespace valmorin::e2e {
namespace {

constexpr std::string_view DIALOG = "valmorin-test-dialog: ";

struct Rectangle {
  int x = 0, y = 0, width = 0, height = 0;
  bool inside(const Rectangle& area) const {
    return x >= area.x && y >= area.y && x + width <= area.x + area.width && y + height <= area.y + area.height;
  }
  bool operator==(const Rectangle&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rectangle& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

std::vector<int> numbers_after_equals(const std::string& text) {
  std::vector<int> numbers;
  const auto at = text.find('=');
  if (at == std::string::npos) return numbers;
  std::istringstream in(text.substr(at + 1));
  std::string item;
  while (std::getline(in, item, ',')) numbers.push_back(std::stoi(item));
  return numbers;
}

// The work area the window manager gives to windows (the first desktop's);
// the whole screen without a window manager.
Rectangle work_area() {
  const std::vector<int> n = numbers_after_equals(run_tool({"/usr/bin/xprop", "-root", "_NET_WORKAREA"}));
  if (n.size() >= 4) return {n[0], n[1], n[2], n[3]};
  const std::string root = run_tool({"/usr/bin/xwininfo", "-root"});
  std::smatch width, height;
  if (!std::regex_search(root, width, std::regex(R"(Width:\s+(\d+))")) ||
      !std::regex_search(root, height, std::regex(R"(Height:\s+(\d+))"))) {
    return {};
  }
  return {0, 0, std::stoi(width[1]), std::stoi(height[1])};
}

// The dialog's own X window as it stands now, and its frame around it.
struct Placement {
  Rectangle window, frame;
};

Placement placement_of(const std::string& window) {
  const std::string info = run_tool({"/usr/bin/xwininfo", "-id", window});
  std::smatch found;
  auto field = [&](const char* pattern) {
    return std::regex_search(info, found, std::regex(pattern)) ? std::stoi(found[1]) : -1;
  };
  Placement p;
  p.window = {field(R"(Absolute upper-left X:\s+(-?\d+))"), field(R"(Absolute upper-left Y:\s+(-?\d+))"),
              field(R"(Width:\s+(\d+))"), field(R"(Height:\s+(\d+))")};
  p.frame = p.window;
  const std::vector<int> e = numbers_after_equals(run_tool({"/usr/bin/xprop", "-id", window, "_NET_FRAME_EXTENTS"}));
  if (e.size() == 4) {  // left, right, top, bottom
    p.frame = {p.window.x - e[0], p.window.y - e[2], p.window.width + e[0] + e[1], p.window.height + e[2] + e[3]};
  }
  return p;
}

// The launcher's latest description of each dialog it showed, by X window.
std::map<std::string, nlohmann::json> described_dialogs(test::ChildProcess& launcher) {
  launcher.wait_for_line("(reads what came)", 200ms);
  std::map<std::string, nlohmann::json> dialogs;
  std::istringstream lines(launcher.output());
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(DIALOG)) continue;
    nlohmann::json description = nlohmann::json::parse(line.substr(DIALOG.size()), nullptr, false);
    if (description.is_object()) dialogs[std::to_string(description["window"].get<unsigned long>())] = description;
  }
  return dialogs;
}

struct DialogCase {
  const char* step;
  const char* title;
  std::multiset<std::string> buttons;
};

// In the order the page script opens them.
const DialogCase CASES[] = {
    {"folder-of-the-page", "Dossier d’installation de Valmorin", {"Annuler", "Choisir"}},
    {"music", "Choisir une musique", {"Annuler", "Choisir"}},
    {"folder", "Choisir un dossier", {"Annuler", "Choisir"}},
    {"files", "Choisir des fichiers", {"Annuler", "Choisir"}},
    {"save", "Enregistrer un fichier", {"Annuler", "Enregistrer"}},
    {"message", "Valmorin", {"OK"}},
    {"long-message", "Valmorin", {"OK"}},
    {"ask", "Valmorin", {"Non", "Oui"}},
    {"confirm", "Valmorin", {"Annuler", "OK"}},
};

// The same dialogs under a window manager (its frame around them) or on a
// bare screen.
template <class Screen>
class DialogsOn : public Screen {
 protected:
  void check_every_kind();
};

class DialogsOnASmallScreen : public DialogsOn<ManagedWindow> {};
class DialogsOnASmallBareScreen : public DialogsOn<RealWindow> {};

TEST_F(DialogsOnASmallScreen, FitTheWorkAreaAndSpeakFrenchWhateverTheSystemLanguage) { check_every_kind(); }
TEST_F(DialogsOnASmallBareScreen, FitTheScreenAndSpeakFrenchWhateverTheSystemLanguage) { check_every_kind(); }

template <class Screen>
void DialogsOn<Screen>::check_every_kind() {
  const std::string root = run_tool({"/usr/bin/xwininfo", "-root"});
  ASSERT_NE(root.find("Width: 1280"), std::string::npos) << root;
  ASSERT_NE(root.find("Height: 800"), std::string::npos) << root;
  // GTK's own texts untranslated, as in English. (An English locale that the
  // C library lacks falls back to plain C, where GTK gives windows no name
  // that xdotool reads.)
  this->extra_environment_ = {{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
  ChildProcess launcher = this->start_loaded("dialogs_each_kind.js");
  // Found before any dialog: a search by name could also find a dialog
  // still closing.
  const Geometry page = visible_geometry();
  std::string cover_at;  // where the page's music cover button is, on the screen
  const auto click_cover = [&] {
    run_tool({"/bin/sh", "-c", "/usr/bin/xdotool mousemove --sync " + cover_at + " click 1"});
  };
  std::set<std::string> earlier;

  for (const DialogCase& expected : CASES) {
    SCOPED_TRACE(expected.step);
    const auto step = launcher.wait_for_line(std::string("valmorin-test-step: ") + expected.step, 60s);
    ASSERT_TRUE(step) << launcher.output();
    const bool music = std::string_view(expected.step) == "music";
    if (music) {
      std::smatch at;
      ASSERT_TRUE(std::regex_search(*step, at, std::regex(R"(music (\d+) (\d+))"))) << *step;
      cover_at = std::to_string(page.x + std::stoi(at[1])) + " " + std::to_string(page.y + std::stoi(at[2]));
      click_cover();
    }

    // The new dialog, once it has kept the same place and size for a while
    // and the launcher has described it at that size.
    std::string window;
    nlohmann::json description;
    Placement last;
    int steady = 0;
    for (int i = 0; i < 150 && steady < 3; ++i) {
      std::this_thread::sleep_for(200ms);
      for (const auto& [id, described] : described_dialogs(launcher)) {
        if (!earlier.contains(id)) window = id, description = described;
      }
      if (window.empty()) continue;
      const Placement now = placement_of(window);
      const bool same_size = description["width"] == now.window.width && description["height"] == now.window.height;
      steady = (same_size && now.window == last.window && now.frame == last.frame) ? steady + 1 : 0;
      last = now;
    }
    ASSERT_FALSE(window.empty()) << "no dialog was shown: " << launcher.output();
    EXPECT_EQ(steady, 3) << "the dialog never settled: " << description.dump();
    earlier.insert(window);

    const Rectangle area = work_area();
    EXPECT_TRUE(last.frame.inside(area)) << "frame " << last.frame << " outside the work area " << area;
    std::multiset<std::string> labels;
    for (const auto& button : description["buttons"]) {
      labels.insert(button["label"].get<std::string>());
      const Rectangle on_screen{last.window.x + button["x"].get<int>(), last.window.y + button["y"].get<int>(),
                                button["width"].get<int>(), button["height"].get<int>()};
      EXPECT_TRUE(on_screen.inside(area)) << "button " << button.dump() << " at " << on_screen
                                          << " outside the work area " << area;
    }
    EXPECT_EQ(labels, expected.buttons);
    std::string title = run_tool({"/usr/bin/xdotool", "getwindowname", window});
    title = title.substr(0, title.find('\n'));
    EXPECT_EQ(title, expected.title);

    run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "Escape"});
    if (music) click_cover();
  }
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS every dialog answered");
}

}  // namespace
}  // namespace valmorin::e2e
