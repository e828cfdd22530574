#pragma once
// The strict JSON record reader shared by the launcher.
//
// A JsonCursor pulls one JSON text apart token by token and knows where it
// is; records are read through one generic routine from a small table of
// their fields (JsonRecord<T>), in object form or as an array of their field
// values in declaration order.
//
// Every fault is one text that names it and ends with " at line L column C":
// lines and columns count from 1, columns in characters. A fault points at
// the byte where it was found: the offending byte for a syntax fault, the
// start of the value for a value of the wrong type or range, the key for a
// duplicate field, the closing bracket for a missing field or a short array,
// the first extra element for a long array.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"

namespace valmorin {

enum class JsonKind { object, array, string, number, boolean, null };

// A number as written: its text and what its grammar showed.
struct JsonNumber {
  std::string_view text;
  bool negative = false;
  bool integral = false;  // no fraction and no exponent
};

class JsonCursor {
 public:
  // Deeper nesting of arrays and objects is a fault, so hostile input cannot
  // exhaust the stack.
  static constexpr int max_depth = 128;

  explicit JsonCursor(std::string_view bytes) : bytes_(bytes) {}

  // A byte-order mark at the start is a fault, not white space.
  Result<void> reject_byte_order_mark();

  // The kind of the next value; skips white space, so offset() is then the
  // value's first byte.
  Result<JsonKind> peek();

  Result<void> begin_object();
  // The next member's key with its ':' consumed, or none once the closing
  // '}' is consumed.
  Result<std::optional<std::string>> next_key();

  Result<void> begin_array();
  // True when another element follows, false once the closing ']' is consumed.
  Result<bool> next_element();

  Result<std::string> read_string();
  // The next string value appended to `out`, a std::string or a WipingString
  // (common/wiping_json.h): a text that may be a secret goes straight into a
  // buffer that wipes what it releases.
  template <class Text>
  Result<void> read_string_to(Text& out);
  Result<bool> read_bool();
  Result<void> read_null();
  Result<JsonNumber> read_number();
  // Consumes one value of any kind, checking it as strictly as any other.
  Result<void> skip_value();
  // Only white space may remain.
  Result<void> expect_end();

  // Byte offset of the next byte to read.
  std::size_t offset() const { return pos_; }
  // Byte offset where the last key, bracket or value consumed began.
  std::size_t token_offset() const { return token_; }

  Error fault_at(std::size_t offset, std::string_view what) const;
  // "invalid type: <the next value>, expected <expected>" at that value.
  Error invalid_type(std::string_view expected);
  // Peeks the next value: unless it is of `kind`, the invalid_type fault.
  Result<void> expect_kind(JsonKind kind, std::string_view expected);

 private:
  void skip_white_space();
  Result<void> open(char bracket);
  template <class Text>
  Result<void> read_string_into(Text& out);
  template <class Text>
  Result<void> read_utf8_sequence(Text& out);
  Result<std::uint32_t> read_hex4();
  Result<void> expect_literal(std::string_view literal);
  Error end_of_input() const;

  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t token_ = 0;
  int depth_ = 0;
  // Whether the innermost open container has yielded no member yet.
  bool first_[max_depth + 1] = {};
};

// How to read one value of type T: a specialisation with
// `static Result<T> read(JsonCursor&)`.
template <class T, class = void>
struct JsonValue;

// ---- Records --------------------------------------------------------------

enum class Presence {
  required,            // must be there in both forms
  optional,            // may be absent, or left out at the end of the array form
  optional_in_object,  // may be absent from the object form only
};

struct JsonField {
  std::string_view key;
  Presence presence;
  Result<void> (*read)(JsonCursor&, void* record);
};

// Specialise for each record type T (default-constructible; absent fields
// keep the value the type gives them; the name is what a fault calls the
// record, so it may be a reader's words such as "a news file"):
//   template <> struct JsonRecord<Entry> {
//     static constexpr std::string_view name = "Entry";
//     static constexpr JsonField fields[] = {json_field<&Entry::path>("p"), ...};
//   };
template <class T>
struct JsonRecord;

// The generic routine behind every record: an object of the fields' keys or
// an array of their values in declaration order.
Result<void> read_json_record(JsonCursor& cursor, std::string_view name,
                              std::span<const JsonField> fields, void* record);

namespace json_detail {

template <class M>
struct MemberPointer;
template <class C, class V>
struct MemberPointer<V C::*> {
  using record = C;
  using value = V;
};

template <auto Member>
using RecordOf = typename MemberPointer<decltype(Member)>::record;
template <auto Member>
using ValueOf = typename MemberPointer<decltype(Member)>::value;

template <auto Member, auto Reader>
Result<void> read_member(JsonCursor& cursor, void* record) {
  auto value = Reader(cursor);
  if (!value) return std::move(value).take_error();
  // Swapped in rather than move-assigned: g++ 12 then warns falsely about
  // freeing the moved-from map (free-nonheap-object).
  using std::swap;
  swap(static_cast<RecordOf<Member>*>(record)->*Member, *value);
  return {};
}

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(JsonRecord<T>::fields)>> : std::true_type {};

Result<std::uint64_t> read_unsigned(JsonCursor& cursor, std::uint64_t max, std::string_view expected);

}  // namespace json_detail

// One field of a record table; Reader defaults to the field type's JsonValue.
template <auto Member, auto Reader = &JsonValue<json_detail::ValueOf<Member>>::read>
constexpr JsonField json_field(std::string_view key, Presence presence = Presence::required) {
  return JsonField{key, presence, &json_detail::read_member<Member, Reader>};
}

// ---- Values ---------------------------------------------------------------

template <>
struct JsonValue<std::string> {
  static Result<std::string> read(JsonCursor& cursor);
};

template <>
struct JsonValue<bool> {
  static Result<bool> read(JsonCursor& cursor);
};

template <>
struct JsonValue<std::int64_t> {
  static Result<std::int64_t> read(JsonCursor& cursor);
};

// Unsigned integers: a JSON number without sign, fraction or exponent, within
// the type's width.
template <class U>
struct JsonValue<U, std::enable_if_t<std::is_integral_v<U> && std::is_unsigned_v<U> &&
                                     !std::is_same_v<U, bool>>> {
  static Result<U> read(JsonCursor& cursor) {
    constexpr std::string_view names[] = {"u8", "u16", "u32", "u64"};
    constexpr std::size_t index = sizeof(U) == 1 ? 0 : sizeof(U) == 2 ? 1 : sizeof(U) == 4 ? 2 : 3;
    auto value = json_detail::read_unsigned(cursor, static_cast<U>(-1), names[index]);
    if (!value) return std::move(value).take_error();
    return static_cast<U>(*value);
  }
};

// Null gives none; anything else is read as T.
template <class T>
struct JsonValue<std::optional<T>> {
  static Result<std::optional<T>> read(JsonCursor& cursor) {
    auto kind = cursor.peek();
    if (!kind) return std::move(kind).take_error();
    if (*kind == JsonKind::null) {
      auto null = cursor.read_null();
      if (!null) return std::move(null).take_error();
      return std::optional<T>();
    }
    auto value = JsonValue<T>::read(cursor);
    if (!value) return std::move(value).take_error();
    return std::optional<T>(std::move(*value));
  }
};

template <class T>
struct JsonValue<std::vector<T>> {
  static Result<std::vector<T>> read(JsonCursor& cursor) {
    if (auto kind = cursor.expect_kind(JsonKind::array, "an array"); !kind) return std::move(kind).take_error();
    if (auto open = cursor.begin_array(); !open) return std::move(open).take_error();
    std::vector<T> items;
    for (;;) {
      auto more = cursor.next_element();
      if (!more) return std::move(more).take_error();
      if (!*more) return items;
      auto item = JsonValue<T>::read(cursor);
      if (!item) return std::move(item).take_error();
      items.push_back(std::move(*item));
    }
  }
};

// A JSON object with any keys; a key given again replaces the earlier value.
template <class T>
struct JsonValue<std::unordered_map<std::string, T>> {
  static Result<std::unordered_map<std::string, T>> read(JsonCursor& cursor) {
    if (auto kind = cursor.expect_kind(JsonKind::object, "an object"); !kind) return std::move(kind).take_error();
    if (auto open = cursor.begin_object(); !open) return std::move(open).take_error();
    std::unordered_map<std::string, T> map;
    for (;;) {
      auto key = cursor.next_key();
      if (!key) return std::move(key).take_error();
      if (!*key) return map;
      auto value = JsonValue<T>::read(cursor);
      if (!value) return std::move(value).take_error();
      map.insert_or_assign(std::move(**key), std::move(*value));
    }
  }
};

template <class T>
struct JsonValue<T, std::enable_if_t<json_detail::IsRecord<T>::value>> {
  static_assert(std::size(JsonRecord<T>::fields) <= 64, "a record holds at most 64 fields");
  static Result<T> read(JsonCursor& cursor) {
    T record{};
    auto done = read_json_record(cursor, JsonRecord<T>::name, JsonRecord<T>::fields, &record);
    if (!done) return std::move(done).take_error();
    return record;
  }
};

// Reads exactly one JSON value of type T from the whole input: only white
// space around it, no byte-order mark.
template <class T>
Result<T> read_json(std::string_view bytes) {
  JsonCursor cursor(bytes);
  if (auto bom = cursor.reject_byte_order_mark(); !bom) return std::move(bom).take_error();
  auto value = JsonValue<T>::read(cursor);
  if (!value) return value;
  if (auto end = cursor.expect_end(); !end) return std::move(end).take_error();
  return value;
}

}  // namespace valmorin
