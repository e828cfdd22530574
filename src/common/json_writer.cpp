#include "common/json_writer.h"

namespace valmorin {

namespace {

template <class Json>
std::string dump(const Json& value, int indent) {
  // The replace handler is what keeps dump from throwing on bad UTF-8.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string json_string_literal(std::string_view text) { return dump(nlohmann::json(text), -1); }

std::string write_json_compact(const nlohmann::ordered_json& value) { return dump(value, -1); }

std::string write_json_compact(const nlohmann::json& value) { return dump(value, -1); }

std::string write_json_indented(const nlohmann::json& value) { return dump(value, 2); }

}  // namespace valmorin
