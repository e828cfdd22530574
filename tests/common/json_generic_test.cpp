#include "common/json_generic.h"

#include <gtest/gtest.h>

#include <string>

namespace valmorin {
namespace {

TEST(GenericJson, ReadsAnyValueTheLastRepeatedKeyCounting) {
  auto value = read_generic_json(R"( {"a":1,"b":[true,null,"é"],"a":{"c":-2}} )");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(*value, nlohmann::json::parse(R"({"a":{"c":-2},"b":[true,null,"é"]})"));
  // The wiping value reads alike.
  auto wiping = read_wiping_json(R"( {"a":1,"b":[true,null,"é", 2.5, -3, "long enough to leave its string"],"a":{"c":-2}} )");
  ASSERT_TRUE(wiping.ok()) << wiping.error();
  EXPECT_EQ(nlohmann::json(*wiping),
            nlohmann::json::parse(R"({"a":{"c":-2},"b":[true,null,"é",2.5,-3,"long enough to leave its string"]})"));
  EXPECT_FALSE(read_wiping_json("\xEF\xBB\xBF{}").ok());
}

TEST(GenericJson, OnlyIntegersWrittenAsSuchStayIntegers) {
  struct Case {
    std::string text;
    bool is_unsigned;
    bool is_integer;
  };
  const Case cases[] = {
      {"0", true, true},
      {"18446744073709551615", true, true},
      {"-9223372036854775808", false, true},
      {"18446744073709551616", false, false},
      {"1.0", false, false},
      {"1e0", false, false},
      {"1e400", false, false},
  };
  for (const Case& c : cases) {
    auto value = read_generic_json(c.text);
    ASSERT_TRUE(value.ok()) << c.text;
    EXPECT_EQ(value->is_number_unsigned(), c.is_unsigned) << c.text;
    EXPECT_EQ(value->is_number_integer(), c.is_integer) << c.text;
  }
}

TEST(GenericJson, RefusesWhatTheStrictReaderRefuses) {
  for (const std::string& text :
       {std::string("{\"a\":1} x"), std::string("\"\xFF\""), std::string("\xEF\xBB\xBF{}"), std::string("[1,]"),
        std::string(129, '[') + std::string(129, ']'), std::string(""), std::string("{'a':1}")}) {
    EXPECT_FALSE(read_generic_json(text).ok()) << text;
  }
  EXPECT_TRUE(read_generic_json(std::string(128, '[') + std::string(128, ']')).ok());
}

}  // namespace
}  // namespace valmorin
