/*
 * Checks the two generic JSON readers, read_generic_json and read_wiping_json, which take any JSON
 * value and agree on what they accept. A repeated key keeps its last value, and a number stays an
 * integer only when written without a fraction or an exponent and when it fits in 64 bits. Numbers
 * too small for a double become zero of their sign, while numbers too large are refused with the
 * line and column where they start. Grammar faults, a byte-order mark, bad UTF-8 and nesting past
 * 128 levels are refused.
 */
#include "common/json_generic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace valmorin {
namespace {

TEST(GenericJson, ReadsAnyValueTheLastRepeatedKeyCounting) {
  // "a" appears twice; the later object replaces the 1, as the expected value shows.
  auto value = read_generic_json(R"( {"a":1,"b":[true,null,"é"],"a":{"c":-2}} )");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(*value, nlohmann::json::parse(R"({"a":{"c":-2},"b":[true,null,"é"]})"));
  // The wiping value reads alike.
  auto wiping = read_wiping_json(R"( {"a":1,"b":[true,null,"é", 2.5, -3, "long enough to leave its string"],"a":{"c":-2}} )");
  ASSERT_TRUE(wiping.ok()) << wiping.error();
  EXPECT_EQ(nlohmann::json(*wiping),
            nlohmann::json::parse(R"({"a":{"c":-2},"b":[true,null,"é",2.5,-3,"long enough to leave its string"]})"));
  // A leading UTF-8 byte-order mark is refused by the wiping reader too.
  EXPECT_FALSE(read_wiping_json("\xEF\xBB\xBF{}").ok());
}

TEST(GenericJson, OnlyIntegersWrittenAsSuchStayIntegers) {
  struct Case {
    std::string text;
    bool is_unsigned;
    bool is_integer;
  };
  // 2^64 - 1 is the largest unsigned integer and -2^63 the lowest signed one; 2^64 no longer fits
  // and becomes a float, and 1.0 or 1e0 are floats whatever their value.
  const Case cases[] = {
      {"0", true, true},
      {"18446744073709551615", true, true},
      {"-9223372036854775808", false, true},
      {"18446744073709551616", false, false},
      {"1.0", false, false},
      {"1e0", false, false},
      {"1e-400", false, false},
  };
  for (const Case& c : cases) {
    auto value = read_generic_json(c.text);
    ASSERT_TRUE(value.ok()) << c.text;
    EXPECT_EQ(value->is_number_unsigned(), c.is_unsigned) << c.text;
    EXPECT_EQ(value->is_number_integer(), c.is_integer) << c.text;
  }
}

// "1" then that many zeros (built without operator+ on a literal, which
// trips GCC 12's -Wrestrict at -O2).
std::string one_then_zeros(std::size_t zeros) {
  // The string is filled with '0' and then its first char is made '1', so one_then_zeros(400) is
  // 10^400, 401 digits long.
  std::string text(zeros + 1, '0');
  text.front() = '1';
  return text;
}

// A number too small for a double is zero of its sign; one too large has no
// value and is refused where it stands, whichever reader reads it.
TEST(GenericJson, NumbersBeyondTheRangeOfADoubleUnderflowToZeroOrAreRefused) {
  struct Case {
    std::string text;
    std::optional<double> value;  // none: refused with `fault`
    std::string fault;
  };
  // 4.9e-324 is the smallest subnormal and is kept, while 2.4e-324 falls below half of it and
  // becomes -0.0. 10^400 times 1e-1000 is 1e-600, which is 0, and 0.00001e314 is 1e309, which is
  // refused. In the last case "é" counts as one column, so the number starts at column 15.
  const Case cases[] = {
      {"1e-400", 0.0, ""},
      {"-1e-400", -0.0, ""},
      {"0.0000000000000000000000000000000000000000000000001e-300", 0.0, ""},
      {"-2.4e-324", -0.0, ""},
      {one_then_zeros(400) + "e-1000", 0.0, ""},
      {"0e99999999999999999999999", 0.0, ""},
      {"1e-99999999999999999999999", 0.0, ""},
      {"4.9e-324", 4.9e-324, ""},
      {"-4.9e-324", -4.9e-324, ""},
      {"2.2250738585072014e-308", 2.2250738585072014e-308, ""},
      {"1.7976931348623157e308", 1.7976931348623157e308, ""},
      {"-1.7976931348623157e308", -1.7976931348623157e308, ""},
      {"1e400", std::nullopt, "number out of range at line 1 column 1"},
      {"-1e400", std::nullopt, "number out of range at line 1 column 1"},
      {"1.8e308", std::nullopt, "number out of range at line 1 column 1"},
      {"0.00001e314", std::nullopt, "number out of range at line 1 column 1"},
      {one_then_zeros(400), std::nullopt, "number out of range at line 1 column 1"},
      {"1e99999999999999999999999", std::nullopt, "number out of range at line 1 column 1"},
      {"{\"a\": [1,\n  -1e400]}", std::nullopt, "number out of range at line 2 column 3"},
      {"{\"é\": 2, \"b\": 1E+400}", std::nullopt, "number out of range at line 1 column 15"},
  };
  // Both readers must give the same value or the same fault for every text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = read_generic_json(c.text);
    const auto wiping = read_wiping_json(c.text);
    if (!c.value) {
      ASSERT_FALSE(value.ok());
      EXPECT_EQ(value.error(), c.fault);
      ASSERT_FALSE(wiping.ok());
      EXPECT_EQ(wiping.error(), c.fault);
      continue;
    }
    ASSERT_TRUE(value.ok()) << value.error();
    ASSERT_TRUE(value->is_number_float());
    const double read = value->get<double>();
    EXPECT_EQ(read, *c.value);
    // signbit is checked because -0.0 == 0.0 passes the equality above.
    EXPECT_EQ(std::signbit(read), std::signbit(*c.value));
    ASSERT_TRUE(wiping.ok()) << wiping.error();
    EXPECT_EQ(std::signbit(wiping->get<double>()), std::signbit(*c.value));
    EXPECT_EQ(wiping->get<double>(), *c.value);
  }
}

TEST(GenericJson, RefusesWhatTheStrictReaderRefuses) {
  // Refused: text after the value, a lone 0xFF byte, a byte-order mark, a trailing comma, 129
  // nested arrays, empty input and single-quoted keys.
  for (const std::string& text :
       {std::string("{\"a\":1} x"), std::string("\"\xFF\""), std::string("\xEF\xBB\xBF{}"), std::string("[1,]"),
        std::string(129, '[') + std::string(129, ']'), std::string(""), std::string("{'a':1}")}) {
    EXPECT_FALSE(read_generic_json(text).ok()) << text;
  }
  // 128 nested arrays still read, so 129 is the first depth refused.
  EXPECT_TRUE(read_generic_json(std::string(128, '[') + std::string(128, ']')).ok());
}

}  // namespace
}  // namespace valmorin
