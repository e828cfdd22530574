/*
 * Checks read_profile and write_profile through one helper: normalised parses an answer text,
 * reads it as a profile and writes it back, so each case compares the whole written text. The
 * first test covers the accepted shapes, in object and array form, and the refused ones. The
 * second checks that a written profile reads back to itself.
 */
#include "account/profile.h"

#include <gtest/gtest.h>

#include <string>

#include "account/account_request.h"

namespace valmorin {
namespace {

// The written profile of an answer text, or "invalid".
std::string normalised(const std::string& answer_text) {
  auto answer = parse_account_answer(answer_text);
  // An answer that is not JSON gives "not JSON" rather than "invalid", so a row can tell a parse
  // failure from a refused profile.
  if (!answer) return "not JSON";
  auto profile = read_profile(*answer);
  return profile ? write_profile(*profile) : "invalid";
}

// The written form of a character given only id, name, level and class_id. The other fields come
// out as 0 or null, which several rows expect.
constexpr std::string_view SHORT_CHARACTER =
    R"({"id":1,"name":"Ilyra","level":50,"class_id":7,"sex":0,"principal_account_id":null,"game_account_id":null,"session_slot":0})";

TEST(Profile, IsWrittenBackNormalisedInDeclarationOrder) {
  const std::string character = std::string(SHORT_CHARACTER);
  // Rules the rows pin down: sex may be absent but not null, and game_accounts is dropped when
  // null but kept when empty. Extra members are dropped and a repeated key keeps its last value.
  // Numbers must be non-negative integers with no fraction or exponent, within 32 bits for level,
  // 64 for id and 0..255 for session_slot. Array forms are positional: a profile array of two or
  // three items passes but four fails, a character array needs at least four items, and a game
  // account array needs six.
  const struct {
    std::string name;
    std::string answer;
    std::string written;
  } cases[] = {
      {"no game accounts", R"({"characters":[],"username":"Aline"})", R"({"username":"Aline","characters":[]})"},
      {"game accounts null", R"({"username":"A","characters":[],"game_accounts":null})",
       R"({"username":"A","characters":[]})"},
      {"game accounts empty", R"({"username":"A","characters":[],"game_accounts":[]})",
       R"({"username":"A","characters":[],"game_accounts":[]})"},
      {"a character with only its four required fields",
       R"({"username":"A","characters":[{"class_id":7,"level":50,"name":"Ilyra","id":1}]})",
       R"({"username":"A","characters":[)" + character + "]}"},
      {"array forms", R"(["A",[[1,"Ilyra",50,7]],[[9,"jeu",[],[],true,null]]])",
       R"({"username":"A","characters":[)" + character +
           R"(],"game_accounts":[{"id":9,"login":"jeu","characters":[],"twin_characters":[],"twin_exists":true,"twin_account_id":null}]})"},
      {"a profile array of two", R"(["A",[]])", R"({"username":"A","characters":[]})"},
      {"extra members are dropped", R"({"username":"A","characters":[],"x":{"y":[1]},"z":3})",
       R"({"username":"A","characters":[]})"},
      {"the largest id, all fields",
       R"({"username":"A","characters":[{"id":18446744073709551615,"name":"N","level":4294967295,"class_id":1,"sex":1,"principal_account_id":5,"game_account_id":6,"session_slot":255}]})",
       R"({"username":"A","characters":[{"id":18446744073709551615,"name":"N","level":4294967295,"class_id":1,"sex":1,"principal_account_id":5,"game_account_id":6,"session_slot":255}]})"},
      {"a game account without twin_account_id",
       R"({"username":"A","characters":[],"game_accounts":[{"id":2,"login":"l","characters":[],"twin_characters":[],"twin_exists":false}]})",
       R"({"username":"A","characters":[],"game_accounts":[{"id":2,"login":"l","characters":[],"twin_characters":[],"twin_exists":false,"twin_account_id":null}]})"},
      {"a repeated key keeps its last value", R"({"username":"old","username":"new","characters":[]})",
       R"({"username":"new","characters":[]})"},
      {"quotes, backslashes and line feeds", R"({"username":"a\"b\\c\nd é","characters":[]})",
       R"({"username":"a\"b\\c\nd é","characters":[]})"},
      {"sex null", R"({"username":"A","characters":[{"id":1,"name":"N","level":1,"class_id":1,"sex":null}]})",
       "invalid"},
      {"level -1", R"({"username":"A","characters":[{"id":1,"name":"N","level":-1,"class_id":1}]})", "invalid"},
      {"level 1.5", R"({"username":"A","characters":[{"id":1,"name":"N","level":1.5,"class_id":1}]})", "invalid"},
      {"level 1.0", R"({"username":"A","characters":[{"id":1,"name":"N","level":1.0,"class_id":1}]})", "invalid"},
      {"level 1e3", R"({"username":"A","characters":[{"id":1,"name":"N","level":1e3,"class_id":1}]})", "invalid"},
      {"level past 32 bits",
       R"({"username":"A","characters":[{"id":1,"name":"N","level":4294967296,"class_id":1}]})", "invalid"},
      {"id past 64 bits",
       R"({"username":"A","characters":[{"id":18446744073709551616,"name":"N","level":1,"class_id":1}]})",
       "invalid"},
      {"session slot 256",
       R"({"username":"A","characters":[{"id":1,"name":"N","level":1,"class_id":1,"session_slot":256}]})",
       "invalid"},
      {"class as a string", R"({"username":"A","characters":[{"id":1,"name":"N","level":1,"class_id":"7"}]})",
       "invalid"},
      {"characters null", R"({"username":"A","characters":null})", "invalid"},
      {"no username", R"({"characters":[]})", "invalid"},
      {"a profile array of four", R"(["A",[],null,1])", "invalid"},
      {"a game account array of five", R"(["A",[],[[9,"jeu",[],[],true]]])", "invalid"},
      {"a character array of three", R"(["A",[[1,"N",1]]])", "invalid"},
      {"a game account without twin_exists",
       R"({"username":"A","characters":[],"game_accounts":[{"id":2,"login":"l","characters":[],"twin_characters":[]}]})",
       "invalid"},
      {"a profile that is null", "null", "invalid"},
      {"a profile that is text", R"("A")", "invalid"},
  };
  // The row name is printed on failure, since every row shares this one line.
  for (const auto& c : cases) EXPECT_EQ(normalised(c.answer), c.written) << c.name;
}

TEST(Profile, AWrittenProfileReadsBackTheSame) {
  // Array input with escapes, an eight-item character and a six-item game account whose nested
  // character has four items; the written result is in object form.
  const std::string written =
      normalised(R"({"username":"Z\u00e9\"","characters":[[3,"C",2,12,1,7,8,1]],"game_accounts":[[4,"j",[[5,"D",9,3]],[],true,11]]})");
  ASSERT_NE(written, "invalid");
  // Reading the written form back must give the same text, so write_profile's output is something
  // read_profile accepts unchanged.
  EXPECT_EQ(normalised(written), written);
}

}  // namespace
}  // namespace valmorin
