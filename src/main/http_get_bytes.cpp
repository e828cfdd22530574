/*
 * Fetches a body of at most MAX_LISTING_BODY bytes; no response and a bad status become French
 * texts naming the address, while a failed body passes the client's own text on unchanged.
 */
#include "main/http_get_bytes.h"

#include "common/http_status.h"

namespace valmorin {

Result<std::string> http_get_bytes(const HttpClient& client, const std::string& address) {
  HttpGetResult result = client.get_bytes(address, MAX_LISTING_BODY);
  switch (result.outcome) {
    case HttpGetResult::Outcome::completed:
      return std::move(result.body);
    case HttpGetResult::Outcome::no_response:
      return fail("Serveur injoignable (" + address + ") : " + error_chain_text(result.error));
    case HttpGetResult::Outcome::bad_status:
      return fail("Le serveur a répondu " + http_status_text(result.status) + " pour " + address);
    case HttpGetResult::Outcome::body_failed:
      break;
  }
  return fail(std::move(result.error.text));
}

}  // namespace valmorin
