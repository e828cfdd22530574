/*
 * Builds the launcher's fixed AppContext from compiled-in constants and scripts. It checks at
 * compile time that LAUNCHER_VERSION is strict MAJOR.MINOR.PATCH, so build_app_context can
 * dereference the parsed version without testing it at run time.
 */
#include "app_context.h"

#include <optional>

#include "config/identity.h"
#include "config/page_scripts.h"

namespace valmorin {
namespace {

// Strict MAJOR.MINOR.PATCH, nothing before or after; evaluated by the compiler.
constexpr std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  unsigned long long parts[3] = {0, 0, 0};
  std::size_t part = 0;
  bool digit_seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // A digit after a lone zero in the same part is refused, so "01.2.3" fails while "10.2.3"
      // parses to {10, 2, 3}.
      if (digit_seen && parts[part] == 0) return std::nullopt;  // no leading zero
      parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
      digit_seen = true;
    } else if (c == '.' && digit_seen && part < 2) {
      ++part;
      digit_seen = false;
    } else {
      return std::nullopt;
    }
  }
  // Exactly two dots, each after digits, and a digit at the end: "1.2" and "1.2." both fail here.
  if (part != 2 || !digit_seen) return std::nullopt;
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

constexpr std::optional<SemanticVersion> PACKAGE_VERSION = parse_semantic_version(LAUNCHER_VERSION);
static_assert(PACKAGE_VERSION.has_value(), "LAUNCHER_VERSION must be a semantic version");

}  // namespace

// web_files is kept by pointer, so the table must outlive the returned context.
AppContext build_app_context(const WebFileTable& web_files) {
  return AppContext{
      .identity = {PRODUCT_NAME, LAUNCHER_VERSION, APP_IDENTIFIER},
      .package = {PRODUCT_NAME, *PACKAGE_VERSION, PACKAGE_AUTHORS, PACKAGE_DESCRIPTION, BINARY_NAME},
      .settings = {.windows = {MAIN_WINDOW}},
      .page_grants = page_grants(),
      .page_api_scripts = {page_api_script(), dialog_api_script()},
      .web_files = &web_files,
  };
}

}  // namespace valmorin
