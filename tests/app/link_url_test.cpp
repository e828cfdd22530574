/*
 * Checks that link_url maps three exact names to built-in URLs. Every other text gets one error
 * text, including a case change, the empty string, a trailing space and a near name.
 */
#include "app/link_url.h"

#include <gtest/gtest.h>

namespace valmorin {
namespace {

TEST(LinkUrl, KnownDestinationsAndRefusals) {
  EXPECT_EQ(*link_url("website"), VALMORIN_SITE_URL);
  EXPECT_EQ(*link_url("account"), std::string(VALMORIN_SITE_URL) + "user/login");
  EXPECT_EQ(*link_url("discord"), VALMORIN_COMMUNITY_INVITE_URL);
  for (const char* unknown : {"Website", "", "discord ", "site"}) {
    auto r = link_url(unknown);
    ASSERT_FALSE(r.ok()) << unknown;
    EXPECT_EQ(r.error(), "Destination inconnue");
  }
}

}  // namespace
}  // namespace valmorin
