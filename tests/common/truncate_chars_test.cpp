/*
 * Checks that truncate_chars keeps the first count code points, however many bytes each one takes.
 */
#include <gtest/gtest.h>

#include "common/text.h"

namespace valmorin {
namespace {

TEST(TruncateChars, CountsScalarValuesNotBytes) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string expected;
  };
  // 𝄞 takes four bytes, so a𝄞b cut to 2 keeps five bytes; a count at or past the length returns
  // the text whole.
  const std::vector<Case> cases = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"", 3, ""},
      {"éèà", 2, "éè"},
      {"a𝄞b", 2, "a𝄞"},
      {"𝄞𝄞𝄞", 1, "𝄞"},
      {"  x  ", 4, "  x "},  // no trimming
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_chars(c.text, c.count), c.expected) << c.text << " / " << c.count;
  }
}

}  // namespace
}  // namespace valmorin
