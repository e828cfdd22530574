#pragma once
// JSON text as the launcher writes it: compact, UTF-8 written as it is, only
// the quotation mark, the backslash and control characters escaped; a byte
// sequence that is not UTF-8 becomes U+FFFD instead of failing.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace valmorin {

// One JSON string, quotes included.
std::string json_string_literal(std::string_view text);

// Records built field by field keep their declaration order (ordered_json);
// generic objects (json) come out with their keys in byte order.
std::string write_json_compact(const nlohmann::ordered_json& value);
std::string write_json_compact(const nlohmann::json& value);

// Two-space indented form: one member per line, "key": value, LF line ends,
// no final line feed.
std::string write_json_indented(const nlohmann::json& value);

}  // namespace valmorin
