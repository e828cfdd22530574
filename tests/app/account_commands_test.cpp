#include "app/commands/account_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "common/json_writer.h"
#include "support/fake_account_service.h"

namespace valmorin {
namespace {

using test::json_answer;

// A twin client that notes how many account requests had been made when it
// was shut down.
class NotingClient : public TwinClient {
 public:
  NotingClient(const test::FakeAccountService& service, std::optional<std::size_t>& requests_at_shutdown)
      : service_(service), noted_(requests_at_shutdown) {}
  void shut_down() override { noted_ = service_.requests().size(); }

 private:
  const test::FakeAccountService& service_;
  std::optional<std::size_t>& noted_;
};

class AccountCommands : public ::testing::Test {
 protected:
  AccountCommands() {
    config_.account_service_base = service_.base();
    config_.account_trust_anchor = service_.trust_anchor_file();
    state_.config = std::make_shared<const LauncherConfig>(config_);
    service_.answer("auth/authenticate", json_answer(R"({"data":{"access_token":"t"}})"));
    service_.answer("launcher/profile",
                    json_answer(R"({"characters":[[1,"<b>Ilyra</b>",9,7]],"username":"Aline","extra":1})"));
    service_.answer("auth/logout", json_answer("{}"));
  }
  std::string text(const CommandAnswer& answer) {
    return answer ? write_json_compact(*answer) : "error: " + answer.error();
  }

  test::FakeAccountService service_;
  LauncherConfig config_;
  ManagedState state_;
};

TEST_F(AccountCommands, SignInAnswersTheNormalisedProfileAndSignOutClosesTheTwinClientFirst) {
  EXPECT_EQ(text(account_available_command(state_)), "true");
  EXPECT_EQ(text(account_profile_command(state_)), "null");
  const std::string profile =
      R"({"username":"Aline","characters":[{"id":1,"name":"<b>Ilyra</b>","level":9,"class_id":7,"sex":0,)"
      R"("principal_account_id":null,"game_account_id":null,"session_slot":0}]})";
  EXPECT_EQ(text(account_login_command(state_, "aline", "secret", "")), profile);
  EXPECT_EQ(text(account_profile_command(state_)), profile);

  std::optional<std::size_t> requests_at_shutdown;
  ASSERT_TRUE(state_.twins->install_client(std::make_unique<NotingClient>(service_, requests_at_shutdown)));
  const std::size_t before = service_.requests().size();
  EXPECT_EQ(text(account_logout_command(state_)), "null");
  EXPECT_EQ(requests_at_shutdown, before) << "the twin client must end before the sign-out request";
  EXPECT_FALSE(state_.twins->is_client_running());
  EXPECT_EQ(service_.paths().back(), "auth/logout");
  EXPECT_EQ(text(account_profile_command(state_)), "null");
}

TEST_F(AccountCommands, ABaseThatFailsItsChecksIsNotAvailableAndNeverAnError) {
  for (const char* base : {"http://valmori.example/api", "pas une adresse"}) {
    config_.account_service_base = base;
    state_.config = std::make_shared<const LauncherConfig>(config_);
    EXPECT_EQ(text(account_available_command(state_)), "false") << base;
  }
}

}  // namespace
}  // namespace valmorin
