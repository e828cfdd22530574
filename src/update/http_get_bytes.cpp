/*
 * Turns the outcome of one GET into its body or one failure text. body_or_failure settles the
 * completed and broken-off cases itself and hands the other two to a wording function, which
 * http_get_bytes fills with the address.
 */
#include "update/http_get_bytes.h"

#include "common/http_status.h"

namespace valmorin {

Result<std::string> body_or_failure(HttpGetResult result,
                                    const std::function<std::string(const HttpGetResult&)>& word_failure) {
  switch (result.outcome) {
    case HttpGetResult::Outcome::completed:
      return std::move(result.body);
    case HttpGetResult::Outcome::body_failed:
      return fail(std::move(result.error.text));
    case HttpGetResult::Outcome::no_response:
    case HttpGetResult::Outcome::bad_status:
      break;
  }
  // Reached only for no_response and bad_status, and the wording function sees the whole result,
  // error and status included.
  return fail(word_failure(result));
}

Result<std::string> http_get_bytes(const HttpClient& client, const std::string& address) {
  return body_or_failure(client.get_bytes(address, MAX_LISTING_BODY), [&](const HttpGetResult& result) {
    if (result.outcome == HttpGetResult::Outcome::no_response) {
      return "Serveur injoignable (" + address + ") : " + error_chain_text(result.error);
    }
    return "Le serveur a répondu " + http_status_text(result.status) + " pour " + address;
  });
}

}  // namespace valmorin
