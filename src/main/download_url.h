#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/http_client.h"
#include "common/result.h"

namespace valmorin {

inline constexpr int DOWNLOAD_ATTEMPTS = 3;

// How a download waits between attempts; tests pass their own.
using PauseFunction = std::function<void(std::chrono::milliseconds)>;
void sleep_pause(std::chrono::milliseconds duration);

// Fetches one content file and unpacks and checks it while it arrives. Up to
// three attempts, each failure followed by a pause of 500 ms times the
// attempt's number; the result is the content or the third attempt's error.
// A size that no buffer can hold fails at once.
Result<std::string> download_url(const HttpClient& client, const std::string& address,
                                 std::string_view expected_digest, std::uint64_t expected_size,
                                 const PauseFunction& pause = sleep_pause);

}  // namespace valmorin
