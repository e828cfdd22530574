/*
 * Fills the service settings from values fixed for this build: base address, trust anchor file and
 * request timeout.
 */
#include "app/account_service_config.h"

namespace valmorin {

AccountServiceSettings built_in_account_service() {
  return AccountServiceSettings{
      .base = VALMORIN_ACCOUNT_SERVICE_BASE,
      .trust_anchor_file = VALMORIN_ACCOUNT_TRUST_ANCHOR,
      .timeout = ACCOUNT_REQUEST_TIMEOUT,
  };
}

}  // namespace valmorin
