/*
 * Each attempt gets a fresh decoder whose sink writes into the destination. The destination is
 * restarted first, and every body piece is fed to the decoder. After a completed transfer the
 * decoder's verdict decides the attempt; otherwise the HTTP outcome gives its error. download_url
 * supplies a destination that clears one reserved string and appends to it.
 */
#include "update/download_url.h"

#include <optional>
#include <thread>

#include "common/http_status.h"

namespace valmorin {

namespace {

constexpr std::chrono::milliseconds PAUSE_STEP{500};

}  // namespace

void sleep_pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Result<void> download_url_to(const HttpClient& client, const std::string& address, std::string_view expected_digest,
                             std::uint64_t expected_size, const ContentDestination& destination,
                             const PauseFunction& pause) {
  std::string last_error;
  for (int attempt = 1; attempt <= DOWNLOAD_ATTEMPTS; ++attempt) {
    std::optional<std::string> destination_error;
    // A new decoder per attempt means no hashed bytes or counts carry over from a failed one. A
    // destination failure is kept here so the body callback can stop the transfer.
    auto decoder = GzipContentDecoder::create(expected_size, [&](std::string_view piece) -> Result<void> {
      auto written = destination.write(piece);
      if (!written) destination_error = written.error();
      return written;
    });
    if (!decoder) return std::move(decoder).take_error();
    if (auto restarted = destination.restart(); !restarted) return restarted;

    HttpGetResult result = client.get(address, [&](std::string_view piece) {
      decoder->feed(piece);
      if (destination_error) return BodyAnswer::refuse(*destination_error);  // no use fetching what cannot be kept
      // What follows the member, or a body that can never be one, is not read.
      return decoder->wants_more() ? BodyAnswer::more() : BodyAnswer::enough();
    });
    // Checked before the outcome, because refusing the body may itself end the transfer as
    // body_failed; this way the destination's own text is returned and no retry follows.
    if (destination_error) return fail(std::move(*destination_error));
    switch (result.outcome) {
      case HttpGetResult::Outcome::completed: {
        auto verified = std::move(*decoder).finish(expected_digest);
        if (verified) return verified;
        last_error = verified.error();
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
    // A pause follows every failed attempt, the third included: 500, 1000, then 1500 ms.
    pause(PAUSE_STEP * attempt);
  }
  return fail(std::move(last_error));
}

Result<std::string> download_url(const HttpClient& client, const std::string& address,
                                 std::string_view expected_digest, std::uint64_t expected_size,
                                 const PauseFunction& pause) {
  auto content = content_buffer(expected_size);
  if (!content) return content;
  const ContentDestination in_memory{
      [&]() -> Result<void> {
        content->clear();  // the reserved room stays
        return {};
      },
      append_to(*content),
  };
  if (auto downloaded = download_url_to(client, address, expected_digest, expected_size, in_memory, pause);
      !downloaded) {
    return std::move(downloaded).take_error();
  }
  return content;
}

}  // namespace valmorin
