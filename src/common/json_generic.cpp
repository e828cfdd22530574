#include "common/json_generic.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/json_reader.h"

namespace valmorin {

namespace {

nlohmann::json number_value(const JsonNumber& number) {
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  if (number.integral && !number.negative) {
    std::uint64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return value;
  } else if (number.integral) {
    std::int64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return value;
  }
  // Out of range or not integral: kept as a floating-point number, so no
  // integer reader accepts it.
  double value = 0;
  if (std::from_chars(first, last, value).ec != std::errc()) value = std::numeric_limits<double>::infinity();
  return value;
}

Result<nlohmann::json> read_value(JsonCursor& cursor) {
  auto kind = cursor.peek();
  if (!kind) return std::move(kind).take_error();
  switch (*kind) {
    case JsonKind::object: {
      if (auto open = cursor.begin_object(); !open) return std::move(open).take_error();
      nlohmann::json object = nlohmann::json::object();
      for (;;) {
        auto key = cursor.next_key();
        if (!key) return std::move(key).take_error();
        if (!*key) return object;
        auto member = read_value(cursor);
        if (!member) return member;
        object[std::move(**key)] = std::move(*member);
      }
    }
    case JsonKind::array: {
      if (auto open = cursor.begin_array(); !open) return std::move(open).take_error();
      nlohmann::json array = nlohmann::json::array();
      for (;;) {
        auto more = cursor.next_element();
        if (!more) return std::move(more).take_error();
        if (!*more) return array;
        auto element = read_value(cursor);
        if (!element) return element;
        array.push_back(std::move(*element));
      }
    }
    case JsonKind::string: {
      auto text = cursor.read_string();
      if (!text) return std::move(text).take_error();
      return nlohmann::json(std::move(*text));
    }
    case JsonKind::number: {
      auto number = cursor.read_number();
      if (!number) return std::move(number).take_error();
      return number_value(*number);
    }
    case JsonKind::boolean: {
      auto flag = cursor.read_bool();
      if (!flag) return std::move(flag).take_error();
      return nlohmann::json(*flag);
    }
    case JsonKind::null: {
      if (auto null = cursor.read_null(); !null) return std::move(null).take_error();
      return nlohmann::json(nullptr);
    }
  }
  return nlohmann::json(nullptr);
}

}  // namespace

Result<nlohmann::json> read_generic_json(std::string_view bytes) {
  JsonCursor cursor(bytes);
  if (auto bom = cursor.reject_byte_order_mark(); !bom) return std::move(bom).take_error();
  auto value = read_value(cursor);
  if (!value) return value;
  if (auto end = cursor.expect_end(); !end) return std::move(end).take_error();
  return value;
}

}  // namespace valmorin
