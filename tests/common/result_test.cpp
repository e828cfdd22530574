/*
 * Checks os_error_text, which gives the system message followed by the code, and Result, which
 * holds a value or an error, with Result<void> testing false on failure.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include "platform/os_error.h"

namespace valmorin {
namespace {

TEST(OsErrorText, MessageThenCode) {
  EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::os_error_text(13), "Permission denied (os error 13)");
}

TEST(Result, CarriesValueOrError) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  Result<int> bad = fail("refusé");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "refusé");
  Result<void> none = fail("x");
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace valmorin
