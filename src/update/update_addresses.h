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

// How long a game file's transfer may go without a byte before it ends.
inline constexpr std::chrono::seconds CONTENT_STALL_TIMEOUT{30};

// The update client's settings: 120 s per request, the User-Agent. For the
// file list, its signature and the news.
HttpClientSettings update_client_settings();

// The settings for game files and the launcher executable: a big file on a
// slow link may take any time, so a transfer ends only when it stalls.
HttpClientSettings content_client_settings(std::chrono::seconds stall_timeout = CONTENT_STALL_TIMEOUT);

// The first two characters of a digest text (at least two long).
std::string_view hash_prefix(std::string_view digest);

// base + "/files/" + the first two characters of the digest + "/" + digest + ".gz"
std::string content_address(std::string_view base, std::string_view digest);

}  // namespace valmorin
