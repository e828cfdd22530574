/*
 * Checks read_json<T>, which reads strings, sized integers, lists, maps and records described by a
 * JsonRecord table of fields, and JsonCursor, which pulls values one at a time. A record reads
 * from an object by key or from an array by table order. Unknown keys are skipped, a repeated map
 * key keeps its last value, and a repeated record field is refused. Each fault names its kind and
 * the line and column it was found at, where a column counts characters. The tests compare either
 * a shown value or that fault text with the expected string.
 */
#include "common/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace valmorin {
namespace {

// Has one field for each Presence kind used in its table: required name and delta,
// optional_in_object ref and optional slot.
struct Item {
  std::string name;
  std::int64_t delta = 0;
  std::optional<std::uint64_t> ref;
  std::uint8_t slot = 0;
};

struct Bag {
  std::vector<Item> items;
  std::unordered_map<std::string, std::uint32_t> counts;
  bool flag = false;
};

}  // namespace

// The order of fields is the order of values in array form. ref may be missing from an object but
// still takes its place in an array, and slot may be left off both, so an Item array holds 3 or 4
// values.
template <>
struct JsonRecord<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr JsonField fields[] = {
      json_field<&Item::name>("name"),
      json_field<&Item::delta>("delta"),
      json_field<&Item::ref>("ref", Presence::optional_in_object),
      json_field<&Item::slot>("slot", Presence::optional),
  };
};

// Only flag may be left off, so a Bag array holds 2 or 3 values.
template <>
struct JsonRecord<Bag> {
  static constexpr std::string_view name = "Bag";
  static constexpr JsonField fields[] = {
      json_field<&Bag::items>("items"),
      json_field<&Bag::counts>("counts"),
      json_field<&Bag::flag>("flag", Presence::optional),
  };
};

namespace {

struct Case {
  std::string input;
  // expect_cases compares this string with show(value) when reading succeeds and with the error
  // text when it fails.
  std::string expected;  // the value read, or the fault
};

template <class T, class Show>
void expect_cases(const std::vector<Case>& cases, Show show) {
  for (const auto& c : cases) {
    auto value = read_json<T>(c.input);
    EXPECT_EQ(value.ok() ? show(*value) : value.error(), c.expected) << "input: " << c.input;
  }
}

TEST(JsonReaderStrings, DecodesEscapesAndRefusesBadText) {
  // A lone or unpaired surrogate is reported at the backslash of its escape, and a bad hex digit
  // at the digit itself, column 6. Columns count characters, so after "é" the 0xFF byte is at
  // column 3.
  expect_cases<std::string>(
      {
          {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
          {R"("\u00e9\u20AC\ud83d\ude00")", "é€😀"},
          {"\"é😀\"", "é😀"},
          {R"("a\u0000b")", std::string("a\0b", 3)},
          {R"("\ud800")", "lone surrogate in string at line 1 column 2"},
          {R"("\udc00")", "lone surrogate in string at line 1 column 2"},
          {R"("x\ud800\u0041")", "lone surrogate in string at line 1 column 3"},
          {"\"a\x01\"", "control character in string at line 1 column 3"},
          {"\"a\nb\"", "control character in string at line 1 column 3"},
          {R"("\x")", "invalid escape at line 1 column 2"},
          {R"("\u12G4")", "invalid escape at line 1 column 6"},
          {"\"\xC0\x80\"", "invalid UTF-8 at line 1 column 2"},
          {"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},
          {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},
          {"\"ab\xE2\x82\"", "invalid UTF-8 at line 1 column 4"},
          {"\"é\xFF\"", "invalid UTF-8 at line 1 column 3"},
          {"\"abc", "unexpected end of input at line 1 column 5"},
          {"\xFF", "expected value at line 1 column 1"},
          {"12", "invalid type: integer `12`, expected a string at line 1 column 1"},
      },
      [](const std::string& text) { return text; });
}

TEST(JsonReaderNumbers, KeepsToGrammarAndWidth) {
  auto show = [](auto n) { return std::to_string(n); };
  // 256 is a valid number that does not fit u8, so the fault is a value fault, reported at the
  // number's start.
  expect_cases<std::uint8_t>(
      {
          {"255", "255"},
          {"256", "invalid value: integer `256`, expected u8 at line 1 column 1"},
      },
      show);
  // Grammar faults point at the offending character: the second digit of "01", the "x" after "1.",
  // the end of input after "1e+".
  expect_cases<std::uint32_t>(
      {
          {" 4294967295 ", "4294967295"},
          {"01", "invalid number at line 1 column 2"},
          {"1.x", "invalid number at line 1 column 3"},
          {"1e+", "unexpected end of input at line 1 column 4"},
          {"-", "unexpected end of input at line 1 column 2"},
          {"-a", "invalid number at line 1 column 2"},
          {".5", "expected value at line 1 column 1"},
          {"+1", "expected value at line 1 column 1"},
          {"1 2", "trailing characters at line 1 column 3"},
      },
      show);
  // -0 is refused for u64 because of its minus sign, and a number too large for any 64-bit integer
  // is out of range rather than the wrong type.
  expect_cases<std::uint64_t>(
      {
          {"18446744073709551615", "18446744073709551615"},
          {"0", "0"},
          {"-0", "invalid value: integer `-0`, expected u64 at line 1 column 1"},
          {"99999999999999999999999", "number out of range at line 1 column 1"},
          {"true", "invalid type: boolean `true`, expected u64 at line 1 column 1"},
          {"[1]", "invalid type: array, expected u64 at line 1 column 1"},
          {"null", "invalid type: null, expected u64 at line 1 column 1"},
      },
      show);
  // Both ends of i64 read, and one past either end is out of range; a fraction or a quoted number
  // is a type fault that quotes the text.
  expect_cases<std::int64_t>(
      {
          {"-9223372036854775808", "-9223372036854775808"},
          {"9223372036854775807", "9223372036854775807"},
          {"9223372036854775808", "number out of range at line 1 column 1"},
          {"-9223372036854775809", "number out of range at line 1 column 1"},
          {"-2.5", "invalid type: floating point `-2.5`, expected i64 at line 1 column 1"},
          {"\"-2\"", "invalid type: string \"-2\", expected i64 at line 1 column 1"},
      },
      show);
}

TEST(JsonReaderRecords, ReadsBothFormsNestedListsAndMaps) {
  // The first item is an object with an unknown "other" key whose nested value is skipped; the
  // second and third are arrays of 3 and 4 values.
  auto bag = read_json<Bag>(
      R"({"items":[{"name":"a","delta":-3,"other":{"x":[1,"y",null]}},["b",4,null],["c",5,7,2]],)"
      R"("counts":{"x":1,"y":2,"x":3}})");
  ASSERT_TRUE(bag.ok()) << bag.error();
  ASSERT_EQ(bag->items.size(), 3u);
  EXPECT_EQ(bag->items[0].name, "a");
  EXPECT_EQ(bag->items[0].delta, -3);
  EXPECT_FALSE(bag->items[0].ref.has_value());
  EXPECT_EQ(bag->items[0].slot, 0);
  EXPECT_FALSE(bag->items[1].ref.has_value());
  EXPECT_EQ(bag->items[2].ref, std::optional<std::uint64_t>(7));
  EXPECT_EQ(bag->items[2].slot, 2);
  EXPECT_EQ(bag->counts.size(), 2u);
  EXPECT_EQ(bag->counts["x"], 3u);  // a repeated map key replaces the earlier value
  EXPECT_EQ(bag->counts["y"], 2u);
  EXPECT_FALSE(bag->flag);

  // Positional form for Bag itself: the empty array, the empty map, then flag.
  auto positional = read_json<Bag>(R"([[],{},true])");
  ASSERT_TRUE(positional.ok()) << positional.error();
  EXPECT_TRUE(positional->flag);
}

TEST(JsonReaderRecords, RefusesWhatTheTableDoesNotAllow) {
  // A value that cannot start a record is reported at its own column, such as column 11 for the 5
  // inside items.
  expect_cases<Bag>(
      {
          {R"({"items":[["b",4]],"counts":{}})",
           "an array of 2 values cannot be read as Item: given as an array, it holds 3 or 4 values (`name`, "
           "`delta`, `ref`, `slot`) at line 1 column 17"},
          {R"({"items":[{"name":"a","delta":1,"slot":null}],"counts":{}})",
           "invalid type: null, expected u8 at line 1 column 40"},
          {R"({"items":[5],"counts":{}})", "invalid type: integer `5`, expected Item (an object, or an array of its values) at line 1 column 11"},
          {R"({"items":[],"counts":[]})", "invalid type: array, expected an object at line 1 column 22"},
          {R"({"items":[],"counts":{},"flag":true,"flag":true})", "duplicate field `flag` at line 1 column 37"},
          {R"({"items":[],"counts":{},})", "trailing comma at line 1 column 25"},
          {R"({"items" []})", "expected `:` at line 1 column 10"},
          {R"({"items":[] "counts":{}})", "expected `,` or `}` at line 1 column 13"},
          {R"({items:[]})", "key must be a string at line 1 column 2"},
          {R"({"items":[],"counts":{"a":1 2}})", "expected `,` or `}` at line 1 column 29"},
          {"[[] {}]", "expected `,` or `]` at line 1 column 5"},
          {"  \n ", "unexpected end of input at line 2 column 2"},
          {R"({"items":[],"counts":{})", "unexpected end of input at line 1 column 24"},
          {R"({"counts":{}})", "missing field `items` at line 1 column 13"},
          {"[[],{},true,1]", "an array of 4 values cannot be read as Bag: given as an array, it holds 2 or 3 values (`items`, "
           "`counts`, `flag`) at line 1 column 13"},
      },
      [](const Bag&) { return std::string("read"); });
}

TEST(JsonReaderRecords, LimitsNestingDepth) {
  // The record's object and the unknown "deep" key's arrays share one depth count, though "deep"
  // is only skipped.
  auto nested = [](int depth) {
    return R"({"items":[],"counts":{},"deep":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The record's own object is the first level.
  auto deepest = read_json<Bag>(nested(JsonCursor::max_depth - 1));
  EXPECT_TRUE(deepest.ok()) << deepest.error();
  auto too_deep = read_json<Bag>(nested(JsonCursor::max_depth));
  ASSERT_FALSE(too_deep.ok());
  // The prefix takes 31 characters, so the first '[' is at column 32 and column 159 holds the
  // 128th, the one that passes the limit.
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 159");

  // The element type u32 refuses the second '[' at once, so a million brackets cost one step
  // rather than a deep descent.
  auto hostile = read_json<std::vector<std::uint32_t>>(std::string(1'000'000, '['));
  ASSERT_FALSE(hostile.ok());
  EXPECT_EQ(hostile.error(), "invalid type: array, expected u32 at line 1 column 2");
  // Skipped values obey the same limit: the first '[' is at column 6 and column 133 holds the
  // 128th.
  auto hostile_skipped = read_json<Bag>(R"({"x":)" + std::string(1'000'000, '['));
  ASSERT_FALSE(hostile_skipped.ok());
  EXPECT_EQ(hostile_skipped.error(), "recursion limit exceeded at line 1 column 133");
}

TEST(JsonCursor, PullsOddShapesByHand) {
  // next_element and next_key return false or an empty key at the closing bracket; after
  // skip_value passes [true], the object has no more keys.
  JsonCursor cursor(R"( [7, "a", {"k": [true]}, null] )");
  ASSERT_TRUE(cursor.begin_array().ok());
  ASSERT_TRUE(*cursor.next_element());
  EXPECT_EQ(*cursor.peek(), JsonKind::number);
  EXPECT_EQ(cursor.read_number()->text, "7");
  ASSERT_TRUE(*cursor.next_element());
  EXPECT_EQ(*cursor.read_string(), "a");
  ASSERT_TRUE(*cursor.next_element());
  ASSERT_TRUE(cursor.begin_object().ok());
  EXPECT_EQ(**cursor.next_key(), "k");
  ASSERT_TRUE(cursor.skip_value().ok());
  EXPECT_FALSE(cursor.next_key()->has_value());
  ASSERT_TRUE(*cursor.next_element());
  EXPECT_EQ(*cursor.peek(), JsonKind::null);
  ASSERT_TRUE(cursor.read_null().ok());
  EXPECT_FALSE(*cursor.next_element());
  EXPECT_TRUE(cursor.expect_end().ok());
}

}  // namespace
}  // namespace valmorin
