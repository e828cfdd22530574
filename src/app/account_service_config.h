#pragma once
// The account service as this build was configured: its base address and,
// in a demo or test build only, the certificate authority it trusts.
#include "account/account_service.h"

namespace valmorin {

AccountServiceSettings built_in_account_service();

}  // namespace valmorin
