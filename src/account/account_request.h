#pragma once
// One exchange with the account service: a form POSTed to a path under the
// base address, its answer turned into a JSON value or one French text.
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "account/account_service.h"
#include "account/form_encoding.h"
#include "common/result.h"
#include "common/wiping_json.h"

namespace valmorin {

// Blocking; each call makes its own connection and keeps nothing. Redirects
// are not followed, no User-Agent, Authorization or Accept-Encoding is sent.
// The answer is a wiping value: a sign-in answer carries the access token.
Result<WipingJson> account_request(const AccountServiceSettings& service, std::string_view path,
                                       std::span<const FormPair> form);

// The answer's JSON text read as one value by the shared strict reader
// (nesting limited, so a hostile answer cannot exhaust the stack; no
// byte-order mark); none when it is not JSON.
std::optional<WipingJson> parse_account_answer(std::string_view body);

}  // namespace valmorin
