/*
 * Checks json_string_literal, which escapes only quote, backslash and control characters and
 * replaces invalid UTF-8 with U+FFFD. It also checks the writers: ordered_json keeps insertion
 * order, plain json sorts keys by bytes, and the indented form puts each member on its own line.
 */
#include "common/json_writer.h"

#include <gtest/gtest.h>

namespace valmorin {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"/é€😀\x7f", "\"/é€😀\x7f\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},  // not UTF-8: replaced, never thrown
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(json_string_literal(text), literal);
}

TEST(JsonWriter, RecordsKeepTheirOrderGenericObjectsSortByBytes) {
  nlohmann::ordered_json record;
  record["z"] = 1;
  record["a"] = nlohmann::ordered_json::array({true, nullptr, "é"});
  record["m"] = 18446744073709551615u;
  EXPECT_EQ(write_json_compact(record), R"({"z":1,"a":[true,null,"é"],"m":18446744073709551615})");

  nlohmann::json generic = {{"é", 1}, {"b", "x"}, {"a", -2}, {"Z", false}};
  // Sorting by bytes puts "Z" before "a" and "é", whose bytes are 0x80 or above, last.
  EXPECT_EQ(write_json_compact(generic), R"({"Z":false,"a":-2,"b":"x","é":1})");
}

TEST(JsonWriter, IndentedFormHasOneMemberPerLine) {
  nlohmann::json value = {{"b", "x\ny"}, {"a", nullptr}, {"c", "Valmorin é"}};
  EXPECT_EQ(write_json_indented(value), "{\n  \"a\": null,\n  \"b\": \"x\\ny\",\n  \"c\": \"Valmorin é\"\n}");
}

}  // namespace
}  // namespace valmorin
