#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "common/http_client.h"
#include "common/result.h"

namespace valmorin {

// Far above any real file list, signature or news file: a hostile server
// cannot make the launcher hold more than this of one such body.
inline constexpr std::size_t MAX_LISTING_BODY = 64 * 1024 * 1024;

// The body of a completed GET; a body that broke off gives the client's own
// text alone; the caller words the two other failures.
Result<std::string> body_or_failure(HttpGetResult result,
                                    const std::function<std::string(const HttpGetResult&)>& word_failure);

// The whole body of a 2xx answer, or "Serveur injoignable (address) : " and
// the error chain, "Le serveur a répondu <status> pour <address>", or the
// client's own text when the body breaks off.
Result<std::string> http_get_bytes(const HttpClient& client, const std::string& address);

}  // namespace valmorin
