/*
 * Maps the three destination names to addresses built from the compiled-in site and community
 * invite constants.
 */
#include "app/link_url.h"

namespace valmorin {

namespace {

constexpr std::string_view SITE_URL = VALMORIN_SITE_URL;
constexpr std::string_view COMMUNITY_INVITE_URL = VALMORIN_COMMUNITY_INVITE_URL;

}  // namespace

Result<std::string> link_url(std::string_view destination) {
  if (destination == "website") return std::string(SITE_URL);
  // Appends the path to the site address as it stands, adding no separator.
  if (destination == "account") return std::string(SITE_URL) + "user/login";
  if (destination == "discord") return std::string(COMMUNITY_INVITE_URL);
  return fail("Destination inconnue");
}

}  // namespace valmorin
