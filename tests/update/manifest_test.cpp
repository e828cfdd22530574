/*
 * Tests reading the file list: each fault must come back as one exact text naming what was wrong
 * and where, by line and by column counted in characters. The list, each entry and the launcher
 * may each be a JSON object, with keys in any order and unknown keys skipped. Each may instead be
 * an array of the same values in a fixed order. A cloned list must keep its own data when the
 * original changes.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace valmorin {
namespace {

// A list whose only entry is `entry`; the entry starts at column 36.
std::string with_entry(const std::string& entry) {
  // From there, in `{"p":"a","s":1,"h":"x"}` the `p` value starts at 41 and the `s` value at 49,
  // the columns the cases below give.
  return R"({"format":1,"version":"v","files":[)" + entry + "]}";
}

struct Refused {
  const char* name;
  std::string input;
  std::string fault;
};

TEST(ReadManifest, RefusesEveryFaultWithItsPlace) {
  // Columns follow one pattern. A wrong value is placed at its first character, a duplicate key at
  // its opening quote, and a missing field at its object's closing brace. An array with too few
  // values is placed at its closing bracket and one with too many at its first extra value.
  // Trailing text is placed at its first non-space character. For example `["a",1,"x",false,5]`
  // starts at 36, so its fifth value is at 53. Keys match by case, so `P` leaves `p` missing. The
  // value of an ignored key is still parsed, so its trailing comma is refused.
  const Refused cases[] = {
      {"duplicate key", with_entry(R"({"p":"a","p":"b","s":1,"h":"x"})"),
       "duplicate field `p` at line 1 column 45"},
      {"key in another case", with_entry(R"({"P":"a","s":1,"h":"x"})"),
       "missing field `p` at line 1 column 58"},
      {"seed null", with_entry(R"({"p":"a","s":1,"h":"x","seed":null})"),
       "invalid type: null, expected a boolean at line 1 column 66"},
      {"size as string", with_entry(R"({"p":"a","s":"123","h":"x"})"),
       "invalid type: string \"123\", expected u64 at line 1 column 49"},
      {"negative size", with_entry(R"({"p":"a","s":-1,"h":"x"})"),
       "invalid value: integer `-1`, expected u64 at line 1 column 49"},
      {"size with fraction", with_entry(R"({"p":"a","s":1.0,"h":"x"})"),
       "invalid type: floating point `1.0`, expected u64 at line 1 column 49"},
      {"size with exponent", with_entry(R"({"p":"a","s":1e3,"h":"x"})"),
       "invalid type: floating point `1e3`, expected u64 at line 1 column 49"},
      {"size of 2^64", with_entry(R"({"p":"a","s":18446744073709551616,"h":"x"})"),
       "number out of range at line 1 column 49"},
      {"path null", with_entry(R"({"p":null,"s":1,"h":"x"})"),
       "invalid type: null, expected a string at line 1 column 41"},
      {"format of 2^32", R"({"format":4294967296,"version":"v","files":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 11"},
      {"version missing", R"({"format":1,"files":[]})", "missing field `version` at line 1 column 23"},
      {"files not an array", R"({"format":1,"version":"v","files":{}})",
       "invalid type: object, expected an array at line 1 column 35"},
      {"entry array too short", with_entry(R"(["a",1])"),
       "an array of 2 values cannot be read as a file list entry: given as an array, it holds 3 or 4 values "
       "(`p`, `s`, `h`, `seed`) at line 1 column 42"},
      {"entry array too long", with_entry(R"(["a",1,"x",false,5])"),
       "an array of 5 values cannot be read as a file list entry: given as an array, it holds 3 or 4 values "
       "(`p`, `s`, `h`, `seed`) at line 1 column 53"},
      {"launcher array too short", R"([1,"v",[],["1.0.0",5]])",
       "an array of 2 values cannot be read as a launcher entry: given as an array, it holds 3 values "
       "(`version`, `s`, `h`) at line 1 column 21"},
      {"list array too short", R"([1,"v"])",
       "an array of 2 values cannot be read as a file list: given as an array, it holds 3 or 4 values "
       "(`format`, `version`, `files`, `launcher`) at line 1 column 7"},
      {"list array too long", R"([1,"v",[],null,0])",
       "an array of 5 values cannot be read as a file list: given as an array, it holds 3 or 4 values "
       "(`format`, `version`, `files`, `launcher`) at line 1 column 16"},
      {"launcher empty object", R"({"format":1,"version":"v","files":[],"launcher":{}})",
       "missing field `version` at line 1 column 50"},
      {"launcher a string", R"({"format":1,"version":"v","files":[],"launcher":"1.0.0"})",
       "invalid type: string \"1.0.0\", expected a launcher entry (an object, or an array of its values) at "
       "line 1 column 49"},
      {"trailing text", with_entry(R"({"p":"a","s":1,"h":"x"})") + " x",
       "trailing characters at line 1 column 62"},
      {"second value", R"({"format":1,"version":"v","files":[]}{})", "trailing characters at line 1 column 38"},
      {"byte-order mark", "\xEF\xBB\xBF" + with_entry(R"({"p":"a","s":1,"h":"x"})"),
       "byte order mark before the JSON value at line 1 column 1"},
      {"empty input", "", "unexpected end of input at line 1 column 1"},
      {"bad value in an ignored key", with_entry(R"({"p":"a","s":1,"h":"x","extra":[1,]})"),
       "trailing comma at line 1 column 70"},
  };
  // Every case must fail with exactly its text; the name is printed so a failing case identifies
  // itself.
  for (const auto& c : cases) {
    auto manifest = read_manifest(c.input);
    ASSERT_FALSE(manifest.ok()) << c.name;
    EXPECT_EQ(manifest.error(), c.fault) << c.name;
  }
}

TEST(ReadManifest, PlacesFaultsOnLaterLinesCountingCharacters) {
  // "é" is two bytes but one column.
  const std::string text =
      "{\n"
      "  \"format\": 1,\n"
      "  \"version\": \"v\",\n"
      "  \"files\": [\n"
      "    {\"p\": \"é\", \"s\": \"12\", \"h\": \"x\"}\n"
      "  ]\n"
      "}\n";
  auto manifest = read_manifest(text);
  ASSERT_FALSE(manifest.ok());
  EXPECT_EQ(manifest.error(), "invalid type: string \"12\", expected u64 at line 5 column 21");

  auto missing = read_manifest("{\r\n\t\"format\": 1,\r\n\t\"files\": []\r\n}");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `version` at line 4 column 1");
}

TEST(ReadManifest, ReadsObjectsAndArrayForms) {
  auto manifest = read_manifest(
      " \r\n\t{\"format\":2,\"version\":\"r\\u00e9l 7\",\"extra\":{\"p\":[null,{}]},"
      "\"files\":[{\"p\":\"data/a.swf\",\"s\":18446744073709551615,\"h\":\"ab\",\"P\":\"x\"},"
      "[\"b\",0,\"cd\"],[\"c\",3,\"ef\",true],{\"seed\":false,\"h\":\"01\",\"s\":4,\"p\":\"d\"}]} \n");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->format, 2u);
  EXPECT_EQ(manifest->version, "rél 7");
  EXPECT_FALSE(manifest->launcher.has_value());
  ASSERT_EQ(manifest->files.size(), 4u);
  const Entry& first = manifest->files[0];
  EXPECT_EQ(first.path, "data/a.swf");
  EXPECT_EQ(first.size, 18446744073709551615u);
  EXPECT_EQ(first.digest, "ab");
  // An entry without `seed`, whether an object or a three-value array, reads as false.
  EXPECT_FALSE(first.seed);
  EXPECT_EQ(manifest->files[1].path, "b");
  EXPECT_FALSE(manifest->files[1].seed);
  EXPECT_TRUE(manifest->files[2].seed);
  EXPECT_EQ(manifest->files[3].path, "d");
  EXPECT_EQ(manifest->files[3].size, 4u);

  // The top-level array holds format, version and files, then the launcher as its own array of
  // version, size and digest.
  auto positional = read_manifest(R"([1,"v",[],["0.3.0",10,"ff"]])");
  ASSERT_TRUE(positional.ok()) << positional.error();
  ASSERT_TRUE(positional->launcher.has_value());
  EXPECT_EQ(positional->launcher->version, "0.3.0");
  EXPECT_EQ(positional->launcher->size, 10u);
  EXPECT_EQ(positional->launcher->digest, "ff");
}

TEST(ReadManifest, LauncherNullOrAbsentGivesNone) {
  // A null launcher and an absent one read the same, in the object form and in the array form,
  // where a three-value list simply has no fourth slot.
  for (const char* text : {R"({"format":1,"version":"v","files":[],"launcher":null})",
                           R"({"format":1,"version":"v","files":[]})", R"([1,"v",[],null])", R"([1,"v",[]])"}) {
    auto manifest = read_manifest(text);
    ASSERT_TRUE(manifest.ok()) << text << ": " << manifest.error();
    EXPECT_FALSE(manifest->launcher.has_value()) << text;
  }
  // The list's keys and the launcher's keys come in any order, and the unknown `x` in the launcher
  // is skipped.
  auto present = read_manifest(
      R"({"launcher":{"h":"aa","s":5,"version":"0.2.5","x":1},"files":[],"version":"v","format":1})");
  ASSERT_TRUE(present.ok()) << present.error();
  ASSERT_TRUE(present->launcher.has_value());
  EXPECT_EQ(present->launcher->version, "0.2.5");
}

TEST(CloneManifest, CopiesEveryField) {
  Manifest original{MANIFEST_FORMAT, "7", {{"a", 1, "h1", true}, {"b", 2, "h2", false}}, LauncherInfo{"0.3.0", 9, "h3"}};
  // Changing the original after cloning checks that the copy's entries and launcher stay as they
  // were.
  Manifest copy = clone_manifest(original);
  original.files[0].path = "changed";
  original.launcher->digest = "changed";
  EXPECT_EQ(copy.format, 1u);
  EXPECT_EQ(copy.version, "7");
  ASSERT_EQ(copy.files.size(), 2u);
  EXPECT_EQ(copy.files[0].path, "a");
  EXPECT_TRUE(copy.files[0].seed);
  EXPECT_EQ(copy.files[1].size, 2u);
  ASSERT_TRUE(copy.launcher.has_value());
  EXPECT_EQ(copy.launcher->digest, "h3");
}

}  // namespace
}  // namespace valmorin
