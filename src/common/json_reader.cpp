/*
 * Implements a strict pull parser over a borrowed byte view. Callers peek at the next value's kind
 * and then drive begin/next/read calls. The cursor keeps the read position, `token_` (where the
 * last consumed token began, used to place faults) and, per nesting level, whether a member has
 * been seen yet. Strings are decoded with their escapes and checked as UTF-8 into either text
 * type. Value readers check a value's kind first and report type and range faults at its start.
 * Records are read from a field table, either as an object keyed by name or as an array by
 * position.
 */
#include "common/json_reader.h"

#include <charconv>
#include <limits>

#include "common/json_writer.h"
#include "common/wiping_json.h"

namespace valmorin {

namespace {

// JSON white space is only these four bytes, so a byte-order mark or any other Unicode space is an
// "expected value" fault.
bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything that is not a hex digit, which read_hex4 turns into a fault; 'B' gives
// 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps a read's checks and its fault but drops its value, for skip_value.
template <class T>
Result<void> discard(Result<T> read) {
  if (!read) return std::move(read).take_error();
  return {};
}

// Encodes one code point in 1 to 4 bytes. U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9. Callers pass only non-surrogates up to U+10FFFF.
template <class Text>
void append_utf8(Text& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

// ---- Cursor ---------------------------------------------------------------

Error JsonCursor::fault_at(std::size_t offset, std::string_view what) const {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < bytes_.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes_[i]);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;  // continuation bytes belong to the character before them
    }
  }
  return fail(std::string(what) + " at line " + std::to_string(line) + " column " +
              std::to_string(column));
}

// Points one past the last byte, so a truncated text is located after its final character.
Error JsonCursor::end_of_input() const { return fault_at(bytes_.size(), "unexpected end of input"); }

Result<void> JsonCursor::reject_byte_order_mark() {
  // Checked only before anything is consumed; later the same bytes fail as "expected value" or
  // "invalid UTF-8".
  if (pos_ == 0 && bytes_.starts_with("\xEF\xBB\xBF")) {
    return fault_at(0, "byte order mark before the JSON value");
  }
  return {};
}

void JsonCursor::skip_white_space() {
  while (pos_ < bytes_.size() && is_white_space(bytes_[pos_])) ++pos_;
}

// Classifies by first byte alone and consumes nothing. "tru" is still a boolean here;
// expect_literal reports the bad literal later.
Result<JsonKind> JsonCursor::peek() {
  skip_white_space();
  if (pos_ >= bytes_.size()) return end_of_input();
  char c = bytes_[pos_];
  switch (c) {
    case '{': return JsonKind::object;
    case '[': return JsonKind::array;
    case '"': return JsonKind::string;
    case 't':
    case 'f': return JsonKind::boolean;
    case 'n': return JsonKind::null;
    default:
      if (c == '-' || is_digit(c)) return JsonKind::number;
      return fault_at(pos_, "expected value");
  }
}

// The depth test comes before the increment, so levels 1 to 128 use `first_` and a 129th bracket
// faults at that bracket. `token_` is set to the bracket.
Result<void> JsonCursor::open(char bracket) {
  skip_white_space();
  if (pos_ >= bytes_.size()) return end_of_input();
  if (bytes_[pos_] != bracket) {
    return fault_at(pos_, bracket == '{' ? "expected `{`" : "expected `[`");
  }
  if (depth_ >= max_depth) return fault_at(pos_, "recursion limit exceeded");
  ++depth_;
  first_[depth_] = true;
  token_ = pos_++;
  return {};
}

Result<void> JsonCursor::begin_object() { return open('{'); }
Result<void> JsonCursor::begin_array() { return open('['); }

// A '}' here closes the object: it leaves the level and returns none, so "{}" yields no key at
// all. Only members after the first need a separating comma.
Result<std::optional<std::string>> JsonCursor::next_key() {
  skip_white_space();
  if (pos_ >= bytes_.size()) return end_of_input();
  if (bytes_[pos_] == '}') {
    token_ = pos_++;
    --depth_;
    return std::optional<std::string>();
  }
  if (!first_[depth_]) {
    if (bytes_[pos_] != ',') return fault_at(pos_, "expected `,` or `}`");
    ++pos_;
    skip_white_space();
    if (pos_ >= bytes_.size()) return end_of_input();
    // A comma followed directly by '}' is named as a trailing comma rather than a missing key.
    if (bytes_[pos_] == '}') return fault_at(pos_, "trailing comma");
  }
  if (bytes_[pos_] != '"') return fault_at(pos_, "key must be a string");
  // Cleared only once the key's opening quote is confirmed, so a failed first key still counts as
  // first.
  first_[depth_] = false;
  std::size_t key_start = pos_;
  std::string key;
  if (auto read = read_string_into(key); !read) return std::move(read).take_error();
  skip_white_space();
  if (pos_ >= bytes_.size()) return end_of_input();
  if (bytes_[pos_] != ':') return fault_at(pos_, "expected `:`");
  ++pos_;
  // Set after the ':' so that duplicate-field faults in the record reader point at the key's
  // opening quote.
  token_ = key_start;
  return std::optional<std::string>(std::move(key));
}

// Consumes only the separator, never the element. The caller must read exactly one value before
// calling again, or the next call will miss its comma.
Result<bool> JsonCursor::next_element() {
  skip_white_space();
  if (pos_ >= bytes_.size()) return end_of_input();
  if (bytes_[pos_] == ']') {
    token_ = pos_++;
    --depth_;
    return false;
  }
  if (!first_[depth_]) {
    if (bytes_[pos_] != ',') return fault_at(pos_, "expected `,` or `]`");
    ++pos_;
    skip_white_space();
    if (pos_ >= bytes_.size()) return end_of_input();
    if (bytes_[pos_] == ']') return fault_at(pos_, "trailing comma");
  }
  first_[depth_] = false;
  return true;
}

// Exactly four hex digits of either case; "00e9" gives 0xE9.
Result<std::uint32_t> JsonCursor::read_hex4() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= bytes_.size()) return end_of_input();
    int digit = hex_digit(bytes_[pos_]);
    if (digit < 0) return fault_at(pos_, "invalid escape");
    value = value * 16 + static_cast<std::uint32_t>(digit);
    ++pos_;
  }
  return value;
}

// Appends one multi-byte character after checking it is well-formed UTF-8:
// no overlong form, no surrogate, nothing above U+10FFFF.
template <class Text>
Result<void> JsonCursor::read_utf8_sequence(Text& out) {
  // The narrowed first-continuation bounds carry the rules. C0 and C1 leads would be overlong. E0
  // needs A0 or above (no overlong), ED needs 9F or below (no surrogates), F0 needs 90 or above,
  // and F4 needs 8F or below (nothing past U+10FFFF). Every fault points at the lead byte.
  std::size_t start = pos_;
  auto lead = static_cast<unsigned char>(bytes_[pos_]);
  int extra;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return fault_at(start, "invalid UTF-8");
  }
  // Too few bytes left for the sequence is "invalid UTF-8", not end of input. For example, a
  // two-byte lead as the very last byte gives size − start = 1 ≤ 1.
  if (bytes_.size() - start <= static_cast<std::size_t>(extra)) return fault_at(start, "invalid UTF-8");
  for (int i = 1; i <= extra; ++i) {
    auto byte = static_cast<unsigned char>(bytes_[start + i]);
    // Only the first continuation byte uses the narrowed range; the rest must be 0x80–0xBF.
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
      return fault_at(start, "invalid UTF-8");
    }
  }
  out.append(bytes_.substr(start, extra + 1));
  pos_ = start + extra + 1;
  return {};
}

template <class Text>
Result<void> JsonCursor::read_string_into(Text& out) {
  // Precondition: `pos_` is on the opening quote, which read_string_to and next_key check first.
  ++pos_;  // the opening quote
  for (;;) {
    // Copies runs of plain printable ASCII in one append. It stops at a quote, a backslash, a
    // control byte or a non-ASCII byte, each handled below.
    std::size_t run = pos_;
    while (run < bytes_.size()) {
      auto byte = static_cast<unsigned char>(bytes_[run]);
      if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
      ++run;
    }
    out.append(bytes_.substr(pos_, run - pos_));
    pos_ = run;
    // An unterminated string ends the input and is reported there.
    if (pos_ >= bytes_.size()) return end_of_input();
    auto byte = static_cast<unsigned char>(bytes_[pos_]);
    if (byte == '"') {
      ++pos_;
      return {};
    }
    if (byte < 0x20) return fault_at(pos_, "control character in string");
    if (byte >= 0x80) {
      if (auto read = read_utf8_sequence(out); !read) return read;
      continue;
    }
    // Escape faults point at the backslash, not at the letter after it.
    std::size_t escape = pos_++;
    if (pos_ >= bytes_.size()) return end_of_input();
    char c = bytes_[pos_++];
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = read_hex4();
        if (!unit) return std::move(unit).take_error();
        std::uint32_t code_point = *unit;
        if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fault_at(escape, "lone surrogate in string");
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
          if (!bytes_.substr(pos_).starts_with("\\u")) return fault_at(escape, "lone surrogate in string");
          pos_ += 2;
          auto second = read_hex4();
          if (!second) return std::move(second).take_error();
          if (*second < 0xDC00 || *second > 0xDFFF) return fault_at(escape, "lone surrogate in string");
          code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*second - 0xDC00);
        }
        append_utf8(out, code_point);
        break;
      }
      default:
        return fault_at(escape, "invalid escape");
    }
  }
}

template <class Text>
Result<void> JsonCursor::read_string_to(Text& out) {
  skip_white_space();
  if (pos_ >= bytes_.size()) return end_of_input();
  if (bytes_[pos_] != '"') return fault_at(pos_, "expected `\"`");
  token_ = pos_;
  return read_string_into(out);
}

// The two text types a caller may use. The private string and UTF-8 helpers are instantiated
// through these.
template Result<void> JsonCursor::read_string_to(std::string& out);
template Result<void> JsonCursor::read_string_to(WipingString& out);

Result<std::string> JsonCursor::read_string() {
  std::string text;
  if (auto read = read_string_to(text); !read) return std::move(read).take_error();
  return text;
}

// Only a prefix match is checked, so "trueX" consumes "true" and leaves 'X' for the caller's next
// check (a missing comma or trailing characters). A mismatch faults at the literal's first byte.
Result<void> JsonCursor::expect_literal(std::string_view literal) {
  skip_white_space();
  token_ = pos_;
  if (!bytes_.substr(pos_).starts_with(literal)) return fault_at(pos_, "expected value");
  pos_ += literal.size();
  return {};
}

Result<bool> JsonCursor::read_bool() {
  skip_white_space();
  // Any byte other than 't', including end of input, is tried against "false", so its fault reads
  // "expected value".
  bool value = pos_ < bytes_.size() && bytes_[pos_] == 't';
  if (auto read = expect_literal(value ? "true" : "false"); !read) return std::move(read).take_error();
  return value;
}

Result<void> JsonCursor::read_null() { return expect_literal("null"); }

// Follows the JSON number grammar: an optional minus, no leading zeros, and at least one digit
// after '.' and after the exponent mark. "-1.5e3" gives negative and not integral. The text is a
// view into the input and is valid only as long as the input bytes are.
Result<JsonNumber> JsonCursor::read_number() {
  skip_white_space();
  std::size_t start = pos_;
  JsonNumber number;
  auto at = [&](std::size_t i) { return i < bytes_.size() ? bytes_[i] : '\0'; };
  // Running out of input mid-number reads as end of input; any other bad byte reads as "invalid
  // number" at that byte.
  auto invalid = [&] { return pos_ >= bytes_.size() ? end_of_input() : fault_at(pos_, "invalid number"); };
  if (at(pos_) == '-') {
    number.negative = true;
    ++pos_;
  }
  if (at(pos_) == '0') {
    ++pos_;
    // "01" and "-01" fault here at the second digit; "-" alone faults below.
    if (is_digit(at(pos_))) return invalid();
  } else if (is_digit(at(pos_))) {
    while (is_digit(at(pos_))) ++pos_;
  } else {
    return invalid();
  }
  number.integral = true;
  if (at(pos_) == '.') {
    number.integral = false;
    ++pos_;
    if (!is_digit(at(pos_))) return invalid();
    while (is_digit(at(pos_))) ++pos_;
  }
  if (at(pos_) == 'e' || at(pos_) == 'E') {
    number.integral = false;
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    if (!is_digit(at(pos_))) return invalid();
    while (is_digit(at(pos_))) ++pos_;
  }
  token_ = start;
  number.text = bytes_.substr(start, pos_ - start);
  return number;
}

// Recursion is bounded by the nesting limit that begin_object and begin_array enforce. Unknown
// values are checked as strictly as read ones.
Result<void> JsonCursor::skip_value() {
  auto kind = peek();
  if (!kind) return std::move(kind).take_error();
  switch (*kind) {
    case JsonKind::object: {
      if (auto open = begin_object(); !open) return open;
      for (;;) {
        auto key = next_key();
        if (!key) return std::move(key).take_error();
        if (!*key) return {};
        if (auto value = skip_value(); !value) return value;
      }
    }
    case JsonKind::array: {
      if (auto open = begin_array(); !open) return open;
      for (;;) {
        auto more = next_element();
        if (!more) return std::move(more).take_error();
        if (!*more) return {};
        if (auto value = skip_value(); !value) return value;
      }
    }
    case JsonKind::string:
      return discard(read_string());
    case JsonKind::number:
      return discard(read_number());
    case JsonKind::boolean:
      return discard(read_bool());
    case JsonKind::null:
      return read_null();
  }
  return {};
}

Result<void> JsonCursor::expect_end() {
  skip_white_space();
  if (pos_ < bytes_.size()) return fault_at(pos_, "trailing characters");
  return {};
}

Result<void> JsonCursor::expect_kind(JsonKind kind, std::string_view expected) {
  auto found = peek();
  if (!found) return std::move(found).take_error();
  if (*found != kind) return invalid_type(expected);
  return {};
}

// Consumes the offending scalar to quote it, and the fault points at its start. For 1.5 the found
// text is "floating point `1.5`". If the value is itself malformed, its syntax fault is returned
// instead. Objects and arrays are named without being consumed.
Error JsonCursor::invalid_type(std::string_view expected) {
  auto kind = peek();
  if (!kind) return std::move(kind).take_error();
  std::size_t start = pos_;
  std::string found;
  switch (*kind) {
    case JsonKind::object: found = "object"; break;
    case JsonKind::array: found = "array"; break;
    case JsonKind::null: found = "null"; break;
    case JsonKind::string: {
      auto text = read_string();
      if (!text) return std::move(text).take_error();
      found = "string " + json_string_literal(*text);
      break;
    }
    case JsonKind::number: {
      auto number = read_number();
      if (!number) return std::move(number).take_error();
      found = (number->integral ? "integer `" : "floating point `") + std::string(number->text) + "`";
      break;
    }
    case JsonKind::boolean: {
      auto value = read_bool();
      if (!value) return std::move(value).take_error();
      found = *value ? "boolean `true`" : "boolean `false`";
      break;
    }
  }
  return fault_at(start, "invalid type: " + found + ", expected " + std::string(expected));
}

// ---- Values ---------------------------------------------------------------

namespace json_detail {

// Checks run in order: a fraction or exponent is an invalid type; any minus sign, "-0" included,
// is an invalid value; more than 64 bits is out of range; above `max` is an invalid value. For a
// u8, 300 exceeds 255 and gives "invalid value: integer `300`, expected u8".
Result<std::uint64_t> read_unsigned(JsonCursor& cursor, std::uint64_t max, std::string_view expected) {
  if (auto kind = cursor.expect_kind(JsonKind::number, expected); !kind) return std::move(kind).take_error();
  std::size_t start = cursor.offset();
  auto number = cursor.read_number();
  if (!number) return std::move(number).take_error();
  // Appended rather than `"`" + std::string(...)`: g++ 12 misreads that
  // insert-at-front as an overlapping copy (-Wrestrict) in optimised builds.
  std::string shown(1, '`');
  shown.append(number->text).push_back('`');
  if (!number->integral) {
    return cursor.fault_at(start, "invalid type: floating point " + shown + ", expected " + std::string(expected));
  }
  if (number->negative) {
    return cursor.fault_at(start, "invalid value: integer " + shown + ", expected " + std::string(expected));
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(number->text.data(), number->text.data() + number->text.size(), value);
  if (error == std::errc::result_out_of_range) return cursor.fault_at(start, "number out of range");
  if (value > max) {
    return cursor.fault_at(start, "invalid value: integer " + shown + ", expected " + std::string(expected));
  }
  return value;
}

}  // namespace json_detail

Result<std::string> JsonValue<std::string>::read(JsonCursor& cursor) {
  if (auto kind = cursor.expect_kind(JsonKind::string, "a string"); !kind) return std::move(kind).take_error();
  return cursor.read_string();
}

Result<bool> JsonValue<bool>::read(JsonCursor& cursor) {
  if (auto kind = cursor.expect_kind(JsonKind::boolean, "a boolean"); !kind) return std::move(kind).take_error();
  return cursor.read_bool();
}

// Negative integers are accepted; from_chars alone enforces the signed 64-bit range.
Result<std::int64_t> JsonValue<std::int64_t>::read(JsonCursor& cursor) {
  if (auto kind = cursor.expect_kind(JsonKind::number, "i64"); !kind) return std::move(kind).take_error();
  std::size_t start = cursor.offset();
  auto number = cursor.read_number();
  if (!number) return std::move(number).take_error();
  if (!number->integral) {
    return cursor.fault_at(start, "invalid type: floating point `" + std::string(number->text) + "`, expected i64");
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(number->text.data(), number->text.data() + number->text.size(), value);
  if (error == std::errc::result_out_of_range) return cursor.fault_at(start, "number out of range");
  return value;
}

// ---- Records --------------------------------------------------------------

namespace {

// "an array of 0 values cannot be read as a news file: given as an array, it
// holds 1 value (`items`)": the record's keys tell what the array form holds.
std::string length_fault(std::size_t count, std::string_view name, std::size_t min, std::span<const JsonField> fields) {
  // Builds the accepted-length text from the minimum and the field count. Min 1 of 3 fields gives
  // "1 to 3", min 2 of 3 gives "2 or 3", and equal values give one number. "value(s)" agrees with
  // the maximum.
  const std::size_t max = fields.size();
  std::string expected = std::to_string(min);
  if (max == min + 1) {
    expected += " or " + std::to_string(max);
  } else if (max > min) {
    expected += " to " + std::to_string(max);
  }
  std::string keys;
  for (const JsonField& field : fields) keys += (keys.empty() ? "`" : ", `") + std::string(field.key) + "`";
  return "an array of " + std::to_string(count) + (count == 1 ? " value" : " values") + " cannot be read as " +
         std::string(name) + ": given as an array, it holds " + expected + (max == 1 ? " value" : " values") + " (" +
         keys + ")";
}

// Unknown keys are skipped after full checking. A 64-bit mask records which fields were seen, and
// the record value reader asserts that a table has at most 64 fields.
Result<void> read_object_form(JsonCursor& cursor, std::span<const JsonField> fields, void* record) {
  if (auto open = cursor.begin_object(); !open) return open;
  std::uint64_t seen = 0;
  for (;;) {
    auto key = cursor.next_key();
    if (!key) return std::move(key).take_error();
    if (!*key) break;
    std::size_t index = 0;
    while (index < fields.size() && fields[index].key != **key) ++index;
    if (index == fields.size()) {
      if (auto skipped = cursor.skip_value(); !skipped) return skipped;
      continue;
    }
    std::uint64_t bit = std::uint64_t{1} << index;
    // `token_offset()` is still the key's start here, because next_key set it there.
    if (seen & bit) return cursor.fault_at(cursor.token_offset(), "duplicate field `" + **key + "`");
    seen |= bit;
    if (auto read = fields[index].read(cursor, record); !read) return read;
  }
  for (std::size_t index = 0; index < fields.size(); ++index) {
    // Only required fields are enforced in object form; both optional kinds may be absent. The
    // fault points at the closing '}' just consumed.
    if (fields[index].presence == Presence::required && !(seen & (std::uint64_t{1} << index))) {
      return cursor.fault_at(cursor.token_offset(), "missing field `" + std::string(fields[index].key) + "`");
    }
  }
  return {};
}

Result<void> read_array_form(JsonCursor& cursor, std::string_view name, std::span<const JsonField> fields,
                             void* record) {
  // The minimum length is one past the last field that is not plainly optional. With [required,
  // optional_in_object, optional] it is 2, so an optional field before a required one must still
  // be given by position.
  std::size_t min = 0;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].presence != Presence::optional) min = index + 1;
  }
  if (auto open = cursor.begin_array(); !open) return open;
  std::size_t count = 0;
  // Holds the offset of the first element beyond the table, where a long-array fault is placed.
  std::optional<std::size_t> surplus;
  for (;;) {
    auto more = cursor.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    if (count < fields.size()) {
      if (auto read = fields[count].read(cursor, record); !read) return read;
    } else {
      // Counted to the end so the fault can say how long the array is.
      if (!surplus) surplus = cursor.offset();
      if (auto skipped = cursor.skip_value(); !skipped) return skipped;
    }
    ++count;
  }
  if (surplus) return cursor.fault_at(*surplus, length_fault(count, name, min, fields));
  // A short array faults at its closing ']', the last token consumed.
  if (count < min) return cursor.fault_at(cursor.token_offset(), length_fault(count, name, min, fields));
  return {};
}

}  // namespace

// Object and array forms are chosen by the first byte. Any other kind is reported as an invalid
// type, using the record's name from its table.
Result<void> read_json_record(JsonCursor& cursor, std::string_view name, std::span<const JsonField> fields,
                              void* record) {
  auto kind = cursor.peek();
  if (!kind) return std::move(kind).take_error();
  if (*kind == JsonKind::object) return read_object_form(cursor, fields, record);
  if (*kind == JsonKind::array) return read_array_form(cursor, name, fields, record);
  return cursor.invalid_type(std::string(name) + " (an object, or an array of its values)");
}

}  // namespace valmorin
