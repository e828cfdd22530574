/*
 * Fetches one file in up to DOWNLOAD_ATTEMPTS tries, streaming each response into a fresh gzip
 * decoder that checks the expected size and digest at the end. Each failed try records its error
 * and is followed by a pause that grows with the attempt number. When every try fails, the last
 * try's error is returned.
 */
#include "main/download_url.h"

#include <optional>
#include <thread>

#include "common/http_status.h"
#include "main/gzip_content.h"

namespace valmorin {

namespace {

constexpr std::chrono::milliseconds PAUSE_STEP{500};

}  // namespace

void sleep_pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Result<std::string> download_url(const HttpClient& client, const std::string& address,
                                 std::string_view expected_digest, std::uint64_t expected_size,
                                 const PauseFunction& pause) {
  std::string last_error;
  for (int attempt = 1; attempt <= DOWNLOAD_ATTEMPTS; ++attempt) {
    // A new decoder each try keeps a failed try's partial data out of the next. A decoder that
    // cannot be created ends the download at once, with no retry.
    auto decoder = GzipContentDecoder::create(expected_size);
    if (!decoder) return std::move(decoder).take_error();

    HttpGetResult result = client.get(address, [&](std::string_view piece) -> std::optional<std::string> {
      decoder->feed(piece);
      return std::nullopt;
    });
    switch (result.outcome) {
      case HttpGetResult::Outcome::completed: {
        auto content = std::move(*decoder).finish(expected_digest);
        if (content) return content;
        last_error = content.error();
        break;
      }
      case HttpGetResult::Outcome::bad_status:
        last_error = "HTTP " + http_status_text(result.status);
        break;
      case HttpGetResult::Outcome::no_response:
      case HttpGetResult::Outcome::body_failed:
        last_error = error_chain_text(result.error);
        break;
    }
    // The pause follows every failed try, the last included: 500 ms, then 1000 ms, then 1500 ms,
    // and so on.
    pause(PAUSE_STEP * attempt);
  }
  return fail(std::move(last_error));
}

}  // namespace valmorin
