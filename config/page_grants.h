#pragma once
// What the page may ask of the shell itself. The launcher's commands are not
// part of this table: the page may call all of them.
#include <span>
#include <string_view>

#include "common/result.h"

namespace valmorin {

struct GrantArea {
  std::string_view area;
  std::span<const std::string_view> operations;
};

// Every area with its granted operations, in the order of the page API's namespaces.
std::span<const GrantArea> page_grants();

// Granted only to the window labelled "main" and only for a page served from
// the launcher's own origin; every other operation, window or origin is refused.
bool is_granted(std::string_view window_label, bool origin_is_own, std::string_view operation);

// The same decision with the refusal's text, which the page receives as a rejected promise.
Result<void> check_granted(std::string_view window_label, bool origin_is_own, std::string_view operation);

}  // namespace valmorin
