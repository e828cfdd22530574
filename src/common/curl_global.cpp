/*
 * Starts libcurl once per process and reports whether that succeeded.
 */
#include "common/curl_global.h"

#include <curl/curl.h>

namespace valmorin {

bool curl_ready() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

}  // namespace valmorin
