/*
 * Tests check_main_login on a table of logins. It accepts logins of up to 50 bytes made of
 * letters, digits and _@.-. It refuses empty logins, spaces, tabs, NUL, '+', '/', non-ASCII bytes,
 * and any login ending in .jumeau in any letter case.
 */
#include "twins/main_login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace valmorin {
namespace {

TEST(MainLogin, AcceptsOnlyShortPlainLoginsThatAreNotATwinsOwn) {
  struct Case {
    std::string login;
    bool accepted;
  };
  // The last entry is 43 + 7 = 50 bytes, within the length limit, so it is refused for its suffix
  // alone.
  const std::vector<Case> cases{
      {std::string(50, 'a'), true},
      {std::string(51, 'a'), false},
      {"", false},
      {"a", true},
      {"Az09_@.-", true},
      {"arkan.jumeau", false},
      {"arkan.JuMeAu", false},
      {"ARKAN.JUMEAU", false},
      {".jumeau", false},
      {".JUMEAU", false},
      {"arkan.jumea", true},
      {"jumeau", true},
      {"arkanjumeau", true},
      {"arkan.jumeau.x", true},
      {"ar kan", false},
      {" arkan", false},
      {"arkané", false},
      {"\xC3\xA9", false},
      {"arkan\t", false},
      {std::string("ark\0an", 6), false},
      {"arkan+1", false},
      {"arkan/..", false},
      {std::string(43, 'a') + ".jumeau", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    auto checked = check_main_login(c.login);
    EXPECT_EQ(checked.ok(), c.accepted);
    if (!checked) {
      // Every refusal gives this same text.
      EXPECT_EQ(checked.error(), "Nom de compte principal invalide ; n’utilisez pas le suffixe .jumeau ici.");
    }
  }
}

}  // namespace
}  // namespace valmorin
