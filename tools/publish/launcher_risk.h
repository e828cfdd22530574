#pragma once
// What would keep every launcher from using a release the tool is about to
// publish: a key that launchers do not trust, a game they cannot start.
// Each is refused before anything is written, unless the operator names
// the one option that publishes anyway.
#include <filesystem>
#include <optional>
#include <string>

#include "signing_key.h"

namespace valmorin::publish {

inline constexpr char EVEN_IF_LAUNCHERS_FAIL[] = "--even-if-launchers-fail";

struct LauncherRisk {
  std::string problem;  // what is wrong and what launchers would do
  std::string remedy;   // what to do instead, naming the option that publishes anyway
};

// Launchers trust the key that signed the release in force in `out`: none
// when `key` verifies that list, or when no release is in force yet. A list
// that cannot be checked (unreadable, its signature damaged) says nothing of
// the key launchers trust, so it is a risk too. `out` is an out folder that
// `release` may publish into (its "current" absent or a release link).
std::optional<LauncherRisk> key_risk(const std::filesystem::path& out, const SigningKey& key);

// The launcher starts one file at the top of the install folder.
std::optional<LauncherRisk> game_executable_risk(const std::filesystem::path& game_folder, bool has_game_executable);

// The problem, then the remedy.
std::string refusal_text(const LauncherRisk& risk);
// "published with --even-if-launchers-fail although " and the problem.
std::string override_warning_text(const LauncherRisk& risk);

}  // namespace valmorin::publish
