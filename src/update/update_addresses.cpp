/*
 * Builds the update service's addresses and the HTTP settings for its two kinds of transfer.
 * update_base_url picks the base that content_address then extends. Both settings builders pass
 * through http_client_with_agent, so their requests carry the same User-Agent.
 */
#include "update/update_addresses.h"

#include "common/text.h"
#include "config/identity.h"

namespace valmorin {

std::string update_base_url(const std::optional<std::string>& from_environment) {
  std::string base(DEFAULT_UPDATE_URL);
  if (from_environment && is_valid_utf8(*from_environment)) base = *from_environment;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

HttpClientSettings http_client_with_agent(HttpClientSettings settings) {
  settings.user_agent = std::string(USER_AGENT);
  return settings;
}

HttpClientSettings update_client_settings() {
  HttpClientSettings settings;
  settings.total_timeout = UPDATE_HTTP_TIMEOUT_SECS;
  return http_client_with_agent(std::move(settings));
}

HttpClientSettings content_client_settings(MinimumRate minimum_rate) {
  HttpClientSettings settings;
  settings.total_timeout = std::chrono::milliseconds{0};
  settings.minimum_rate = minimum_rate;
  return http_client_with_agent(std::move(settings));
}

std::string_view hash_prefix(std::string_view digest) { return digest.substr(0, 2); }

std::string content_address(std::string_view base, std::string_view digest) {
  std::string address(base);
  address += "/files/";
  address += hash_prefix(digest);
  address += '/';
  address += digest;
  address += ".gz";
  return address;
}

}  // namespace valmorin
