/*
 * Tests the account commands the launcher page calls: availability, login, profile and logout.
 * Each returns a CommandAnswer, rendered here as compact JSON or "error: ..." text. The fixture
 * points a LauncherConfig at the fake account service and shares it through ManagedState. One test
 * signs in and checks the normalised profile, then starts a twin client whose child escapes into
 * its own session, and checks that logout ends the client and that child before the sign-out
 * request. Another test checks that a base address failing its checks makes the service
 * unavailable instead of an error.
 */
#include "app/commands/account_commands.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <cstdio>
#include <optional>

#include "common/json_writer.h"
#include "platform/files.h"
#include "platform/posix/unique_fd.h"
#include "support/fake_account_service.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "support/twin_client.h"

namespace valmorin {
namespace {

using test::json_answer;

// A shell that notes how many account requests had been made when the twin
// state was announced, that is when the twin client had been shut down.
class NotingShell final : public Shell {
 public:
  explicit NotingShell(const test::FakeAccountService& service) : service_(service) {}
  std::shared_ptr<ShellWindow> window(std::string_view) override { return nullptr; }
  // Only the first "twins-state" event sets noted, so later announcements keep the count taken at
  // the first.
  void emit(std::string_view event, std::string) override {
    if (event == "twins-state" && !noted) noted = service_.requests().size();
  }
  void spawn_task(std::function<void()>) override {}
  // Runs work at once on the calling thread, so events it emits are seen before logout returns.
  void run_on_main_thread(std::function<void()> work) override { work(); }
  void exit(int) override {}
  void release_single_instance() override {}
  void reclaim_single_instance() override {}

  std::optional<std::size_t> noted;

 private:
  const test::FakeAccountService& service_;
};

class AccountCommands : public ::testing::Test {
 protected:
  AccountCommands() {
    config_.account_service_base = service_.base();
    config_.account_trust_anchor = service_.trust_anchor_file();
    state_.config = std::make_shared<const LauncherConfig>(config_);
    // The token sits under data here, so the command path is shown to accept that form as well.
    service_.answer("auth/authenticate", json_answer(R"({"data":{"access_token":"t"}})"));
    // Characters arrive as [id, name, level, class_id] arrays with an extra top-level key. The
    // expected profile shows them turned into objects with sex 0, null account ids and slot 0, the
    // name kept as given, and the extra key dropped.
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

  test::FakeShell twin_shell;
  // The client starts a process in a session of its own, deaf to SIGTERM.
  test::TempDir dir;
  const auto log = dir.path() / "log";
  ASSERT_TRUE(test::start_twin_client(*state_.twins, twin_shell, {"--escaped-grandchild", "--log", log.string()}).ok());
  // It reports the process before it is ready.
  ASSERT_TRUE(test::wait_for_state(*state_.twins, twin_shell, [](const TwinsShared& s) { return s.state.ready; }));
  auto report = platform::read_whole_file(log);
  ASSERT_TRUE(report.ok());
  int escaped = 0;
  // The twin client's helper writes "escaped <pid>" to the log, naming the process that left its
  // session.
  ASSERT_EQ(std::sscanf(report->c_str(), "escaped %d", &escaped), 1) << *report;
  // pidfd_open gives a descriptor that becomes readable once that process has exited.
  const platform::UniqueFd escapee(static_cast<int>(::syscall(SYS_pidfd_open, escaped, 0)));
  ASSERT_TRUE(escapee.valid());
  const std::size_t before = service_.requests().size();
  NotingShell shell(service_);
  EXPECT_EQ(text(account_logout_command(shell, state_)), "null");
  // Equality with the count taken before logout shows the twin state was announced before any
  // sign-out request went out.
  EXPECT_EQ(shell.noted, before) << "the twin client must end before the sign-out request";
  pollfd ended{.fd = escapee.get(), .events = POLLIN, .revents = 0};
  // A zero timeout checks that the process has already ended, without waiting.
  EXPECT_EQ(::poll(&ended, 1, 0), 1) << "what the client started ends with the sign-out";
  EXPECT_FALSE(is_client_running(*state_.twins));
  EXPECT_TRUE(state_.twins->threads().wait_until_none(test::TWIN_WAIT));
  EXPECT_EQ(service_.paths().back(), "auth/logout");
  EXPECT_EQ(text(account_profile_command(state_)), "null");
}

TEST_F(AccountCommands, ABaseThatFailsItsChecksIsNotAvailableAndNeverAnError) {
  // A plain http base and text that is no address both give false.
  for (const char* base : {"http://valmori.example/api", "pas une adresse"}) {
    config_.account_service_base = base;
    state_.config = std::make_shared<const LauncherConfig>(config_);
    EXPECT_EQ(text(account_available_command(state_)), "false") << base;
  }
}

}  // namespace
}  // namespace valmorin
