#pragma once
// The content type of a built-in web file, from its name and its first bytes.
#include <string>
#include <string_view>

namespace valmorin {

std::string web_content_type(std::string_view name, std::string_view content);

}  // namespace valmorin
