#include "common/json_generic.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/json_reader.h"

namespace valmorin {

namespace {

// Whether a number beyond the range of a double lies below it rather than
// above: its first significant digit, once the exponent is applied, falls
// after the decimal point. Counts saturate, so no length of digits or of
// exponent overflows them.
bool below_double_range(std::string_view text) {
  constexpr std::int64_t far = std::int64_t{1} << 52;
  const auto saturated = [](std::int64_t value) { return value > far ? far : value < -far ? -far : value; };
  std::size_t i = text.starts_with('-') ? 1 : 0;
  std::int64_t magnitude = 0;  // decimal exponent of the first significant digit, before the written one
  bool significant = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (significant) magnitude = saturated(magnitude + 1);
    if (!significant && text[i] != '0') significant = true;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (significant) continue;
      magnitude = saturated(magnitude - 1);
      significant = text[i] != '0';
    }
  }
  if (!significant) return true;  // zero is never beyond the range
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) exponent = saturated(exponent * 10 + (text[i] - '0'));
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent < 0;
}

// Integers that fit 64 bits stay integers; any other number becomes a
// double, so no integer reader accepts it. One too small for a double is
// zero of its sign; one too large has no value to give and is a fault.
template <class Json>
Result<Json> number_value(const JsonNumber& number, const JsonCursor& cursor) {
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  if (number.integral && !number.negative) {
    std::uint64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
  } else if (number.integral) {
    std::int64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
  }
  double value = 0;
  if (std::from_chars(first, last, value).ec == std::errc()) return Json(value);
  if (!below_double_range(number.text)) return cursor.fault_at(cursor.token_offset(), "number out of range");
  return Json(number.negative ? -0.0 : 0.0);
}

template <class Json>
Result<Json> read_string_value(JsonCursor& cursor) {
  typename Json::string_t text;
  if (auto read = cursor.read_string_to(text); !read) return std::move(read).take_error();
  const std::size_t length = text.size();
  Json value(std::move(text));
  if constexpr (std::is_same_v<Json, WipingJson>) {
    // A short text lives inside the string object, on this stack, and a move
    // copies it out: its leftover here is wiped too.
    if (length > 0 && length <= text.capacity()) wipe_memory(text.data(), text.capacity());
  }
  return value;
}

template <class Json>
Result<Json> read_value(JsonCursor& cursor) {
  auto kind = cursor.peek();
  if (!kind) return std::move(kind).take_error();
  switch (*kind) {
    case JsonKind::object: {
      if (auto open = cursor.begin_object(); !open) return std::move(open).take_error();
      Json object = Json::object();
      for (;;) {
        auto key = cursor.next_key();
        if (!key) return std::move(key).take_error();
        if (!*key) return object;
        auto member = read_value<Json>(cursor);
        if (!member) return member;
        object[typename Json::string_t((*key)->data(), (*key)->size())] = std::move(*member);
      }
    }
    case JsonKind::array: {
      if (auto open = cursor.begin_array(); !open) return std::move(open).take_error();
      Json array = Json::array();
      for (;;) {
        auto more = cursor.next_element();
        if (!more) return std::move(more).take_error();
        if (!*more) return array;
        auto element = read_value<Json>(cursor);
        if (!element) return element;
        array.push_back(std::move(*element));
      }
    }
    case JsonKind::string:
      return read_string_value<Json>(cursor);
    case JsonKind::number: {
      auto number = cursor.read_number();
      if (!number) return std::move(number).take_error();
      return number_value<Json>(*number, cursor);
    }
    case JsonKind::boolean: {
      auto flag = cursor.read_bool();
      if (!flag) return std::move(flag).take_error();
      return Json(*flag);
    }
    case JsonKind::null: {
      if (auto null = cursor.read_null(); !null) return std::move(null).take_error();
      return Json(nullptr);
    }
  }
  return Json(nullptr);
}

template <class Json>
Result<Json> read_whole(std::string_view bytes) {
  JsonCursor cursor(bytes);
  if (auto bom = cursor.reject_byte_order_mark(); !bom) return std::move(bom).take_error();
  auto value = read_value<Json>(cursor);
  if (!value) return value;
  if (auto end = cursor.expect_end(); !end) return std::move(end).take_error();
  return value;
}

}  // namespace

Result<nlohmann::json> read_generic_json(std::string_view bytes) { return read_whole<nlohmann::json>(bytes); }

Result<WipingJson> read_wiping_json(std::string_view bytes) { return read_whole<WipingJson>(bytes); }

}  // namespace valmorin
