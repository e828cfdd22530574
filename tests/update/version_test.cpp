/*
 * Checks parse_version, split_version_parts and the ordering of Version. It covers which texts
 * yield a version, how one dot-separated part is taken off the front, and that comparison is
 * numeric by major, then minor, then patch.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <string>

namespace valmorin {
namespace {

TEST(ParseVersion, ReadsTheFirstThreeNumbers) {
  // Accepted: surrounding whitespace, anything after a third dot, one plus sign per number and
  // leading zeros. Rejected: fewer than three numbers, a dash suffix, a minus or letter prefix, an
  // empty or spaced part, and a number one past the largest accepted.
  const std::pair<std::string, std::optional<Version>> cases[] = {
      {"1.2.3", Version{1, 2, 3}},
      {" 1.2.3 ", Version{1, 2, 3}},
      {"\xE3\x80\x80"
       "1.2.3\r\n",
       Version{1, 2, 3}},
      {"1.2.3.4", Version{1, 2, 3}},
      {"1.2.3.beta", Version{1, 2, 3}},
      {"1.2.3.", Version{1, 2, 3}},
      {"+1.2.+3", Version{1, 2, 3}},
      {"007.2.4", Version{7, 2, 4}},
      {"18446744073709551615.0.0", Version{18446744073709551615u, 0, 0}},
      {"1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.2.3-beta", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1..3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"+.2.3", std::nullopt},
      {"1. 2.3", std::nullopt},
      {"1.2.18446744073709551616", std::nullopt},
      {"\xEF\xBB\xBF"
       "1.2.3",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version(text), expected) << text;
}

TEST(SplitVersionParts, TakesOnePartAndTellsWhetherMoreFollow) {
  const VersionPart last = split_version_parts("12");
  EXPECT_EQ(last.number, 12u);
  EXPECT_FALSE(last.rest.has_value());

  // Only the first dot splits, so "+3.x." gives 3 and leaves "x." unparsed, trailing dot included;
  // ".5" shows that an empty part gives no number.
  const VersionPart first = split_version_parts("+3.x.");
  EXPECT_EQ(first.number, 3u);
  EXPECT_EQ(first.rest, "x.");

  const VersionPart empty = split_version_parts(".5");
  EXPECT_FALSE(empty.number.has_value());
  EXPECT_EQ(empty.rest, "5");
}

TEST(VersionOrder, MajorThenMinorThenPatchAsNumbers) {
  // The lambda dereferences without checking, so every text given to it must parse.
  const auto v = [](const char* text) { return *parse_version(text); };
  EXPECT_GT(v("0.10.0"), v("0.2.4"));
  EXPECT_GT(v("0.2.5"), v("0.2.4"));
  EXPECT_GT(v("1.0.0"), v("0.99.99"));
  EXPECT_LT(v("0.2.3"), v("0.2.4"));
  EXPECT_FALSE(v("0.2.4") > v("0.2.4"));
  EXPECT_EQ(v("000.2.4"), v("0.2.4"));
  EXPECT_GT(v("0.2.18446744073709551615"), v("0.2.4"));
}

}  // namespace
}  // namespace valmorin
