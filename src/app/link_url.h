#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin {

// The address of a link destination ("website", "account", "discord"),
// compared whole and case-sensitively; otherwise "Destination inconnue".
Result<std::string> link_url(std::string_view destination);

}  // namespace valmorin
