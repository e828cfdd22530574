#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/http_client.h"
#include "common/result.h"
#include "update/gzip_content.h"

namespace valmorin {

inline constexpr int DOWNLOAD_ATTEMPTS = 3;

// How a download waits between attempts; tests pass their own.
using PauseFunction = std::function<void(std::chrono::milliseconds)>;
void sleep_pause(std::chrono::milliseconds duration);

// Where a streamed download puts the content: `restart` before each attempt
// drops what an earlier attempt gave, then `write` takes the pieces in order.
struct ContentDestination {
  std::function<Result<void>()> restart;
  ContentSink write;
};

// Fetches one content file and unpacks and checks it while it arrives, handing
// the content to the destination as it is unpacked. A transfer ends once the
// member ended, at the first byte that cannot be one, once the content
// passes the expected size, or once the member took as many bytes as any
// encoder writes for that size: the rest of the body is never read, whatever
// its length or framing. Up to three attempts, each
// failure followed by a pause of 500 ms times the attempt's number; the result
// is nothing once an attempt was verified, or the third attempt's error. A
// failure of the destination is not the transfer's fault: it ends the download
// at once with its own text, without a further attempt.
Result<void> download_url_to(const HttpClient& client, const std::string& address, std::string_view expected_digest,
                             std::uint64_t expected_size, const ContentDestination& destination,
                             const PauseFunction& pause = sleep_pause);

// The same, with the content gathered in memory. A size that no buffer can
// hold fails at once.
Result<std::string> download_url(const HttpClient& client, const std::string& address,
                                 std::string_view expected_digest, std::uint64_t expected_size,
                                 const PauseFunction& pause = sleep_pause);

}  // namespace valmorin
