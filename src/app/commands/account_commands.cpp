#include "app/commands/account_commands.h"

#include "account/site_account.h"

namespace valmorin {

AccountServiceSettings account_service_settings(const ManagedState& state) {
  return AccountServiceSettings{state.config->account_service_base, state.config->account_trust_anchor};
}

CommandAnswer account_available_command(const ManagedState& state) {
  return nlohmann::ordered_json(account_available(account_service_settings(state)));
}

CommandAnswer account_login_command(const ManagedState& state, std::string_view login, std::string_view password,
                                    std::string_view code) {
  auto profile = account_login(*state.account, account_service_settings(state), login, password, code);
  if (!profile) return std::move(profile).take_error();
  return profile_json(*profile);
}

CommandAnswer account_profile_command(const ManagedState& state) {
  auto profile = account_profile(*state.account, account_service_settings(state));
  if (!profile) return std::move(profile).take_error();
  if (!*profile) return nlohmann::ordered_json(nullptr);
  return profile_json(**profile);
}

CommandAnswer account_logout_command(const ManagedState& state) {
  // A twin session plays on this account: it ends before the account does.
  // (Once the twin manager has its operation lock, it is taken first and held
  // to the end, before the token lock.)
  state.twins->shutdown_client();
  auto signed_out = account_sign_out(*state.account, account_service_settings(state));
  if (!signed_out) return std::move(signed_out).take_error();
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
