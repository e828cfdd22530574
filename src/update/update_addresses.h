#pragma once
// Where the update service is and how its resources are named.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/http_client.h"

namespace valmorin {

inline constexpr std::string_view DEFAULT_UPDATE_URL = VALMORIN_DEFAULT_UPDATE_URL;
inline constexpr std::chrono::seconds UPDATE_HTTP_TIMEOUT_SECS{120};

// The value of VALMORIN_UPDATE_URL when it is set and valid UTF-8 (even
// empty), otherwise the built-in address; every trailing "/" removed.
std::string update_base_url(const std::optional<std::string>& from_environment);

// The settings with the launcher's User-Agent.
HttpClientSettings http_client_with_agent(HttpClientSettings settings);

// The slowest a game file's transfer may run: a real slow link sends far
// more than 1 KiB a second; a server that drips a few bytes a second would
// hold the folder's lock for days.
inline constexpr MinimumRate CONTENT_MINIMUM_RATE{1024, std::chrono::seconds{30}};

// The update client's settings: 120 s per request, the User-Agent. For the
// file list, its signature and the news.
HttpClientSettings update_client_settings();

// The settings for game files and the launcher executable: a big file on a
// slow link may take any time, so a transfer ends only when it runs slower
// than the minimum rate (or stalls).
HttpClientSettings content_client_settings(MinimumRate minimum_rate = CONTENT_MINIMUM_RATE);

// The first two characters of a digest text (at least two long).
std::string_view hash_prefix(std::string_view digest);

// base + "/files/" + the first two characters of the digest + "/" + digest + ".gz"
std::string content_address(std::string_view base, std::string_view digest);

}  // namespace valmorin
