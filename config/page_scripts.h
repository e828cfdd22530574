#pragma once
// The page API scripts that the shell adds to every page load, before the
// page's own scripts: the page API global and then the dialog API. Their text
// is config/page_api.js and config/dialog_api.js, embedded at build time.
#include <string_view>

namespace valmorin {

std::string_view page_api_script();
std::string_view dialog_api_script();

}  // namespace valmorin
