// A password that the page sends leaves the command's arguments for a wiping
// buffer as the dispatcher takes it: its bytes in the parsed arguments are
// wiped before the body talks to anyone, whatever becomes of the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch_command.h"
#include "common/wipe.h"
#include "support/fake_account_service.h"
#include "support/fake_shell.h"
#include "launcher_config_fixture.h"

namespace valmorin {
namespace {

using test::json_answer;

// Longer than a string keeps inside its own object, so it has a block of its own.
const std::string PASSWORD = "un-mot-de-passe-assez-long-pour-le-tas";

// The blocks wiped while a test watches, from any thread; for the block that
// held the password in the arguments, how many requests the account service
// had received by then.
struct WipeWatch {
  std::mutex mutex;
  const char* argument_block = nullptr;
  const test::FakeAccountService* service = nullptr;
  std::optional<std::size_t> requests_when_argument_wiped;
  bool argument_block_zero = false;
  std::size_t secret_sized_blocks = 0;  // other blocks of exactly the password's size
};
WipeWatch* watching = nullptr;

void note_wipe(const char* block, std::size_t size) {
  if (watching == nullptr) return;
  std::lock_guard lock(watching->mutex);
  if (block == watching->argument_block && !watching->requests_when_argument_wiped) {
    watching->requests_when_argument_wiped = watching->service->requests().size();
    watching->argument_block_zero = std::all_of(block, block + size, [](char c) { return c == 0; });
  }
  if (size == PASSWORD.size() && block != watching->argument_block) ++watching->secret_sized_blocks;
}

class DispatchSecrets : public ::testing::Test {
 protected:
  DispatchSecrets() {
    LauncherConfig config = test::config_in(folders_);
    config.account_service_base = service_.base();
    config.account_trust_anchor = service_.trust_anchor_file();
    state_.config = std::make_shared<const LauncherConfig>(config);
    service_.answer("auth/authenticate", json_answer(R"({"access_token":"jeton"})"));
    service_.answer("launcher/profile", json_answer(R"({"characters":[],"username":"Aline"})"));
    watch_.service = &service_;
    watching = &watch_;
    set_wipe_observer(note_wipe);
  }
  ~DispatchSecrets() override {
    set_wipe_observer(nullptr);
    watching = nullptr;
  }

  // Dispatches the call and runs its task; the answer's text or error.
  std::string dispatch(const std::string& name, const std::string& args_text) {
    test::RecordedReply recorded = test::recorded_reply();
    CommandCall call{name, WipingJson::parse(args_text), recorded.reply};
    const char* block = call.args.at("password").get_ref<const WipingString&>().data();
    {
      std::lock_guard lock(watch_.mutex);
      watch_.argument_block = block;
    }
    EXPECT_TRUE(dispatch_command(shell_, state_, std::move(call)));
    shell_.run_tasks();
    if (!recorded.answer->has_value()) return "(no answer)";
    const Result<std::string>& answer = recorded.answer->value();
    return answer ? *answer : "error: " + answer.error();
  }

  test::ScopedUserFolders folders_;
  test::FakeAccountService service_;
  test::FakeShell shell_;
  ManagedState state_;
  WipeWatch watch_;
};

TEST_F(DispatchSecrets, APasswordReachesTheBodyFromAWipingBufferAndItsParsedCopyIsWipedFirst) {
  const std::string answer =
      dispatch("account_login", R"({"login": "aline", "password": ")" + PASSWORD + R"(", "code": ""})");
  EXPECT_EQ(answer, R"({"username":"Aline","characters":[]})");
  const auto requests = service_.requests();
  ASSERT_FALSE(requests.empty());
  const auto& form = requests.front().form;
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"password", PASSWORD}));

  std::lock_guard lock(watch_.mutex);
  ASSERT_TRUE(watch_.requests_when_argument_wiped) << "the parsed password was never wiped";
  EXPECT_EQ(*watch_.requests_when_argument_wiped, 0u) << "the parsed password outlived the taking of the arguments";
  EXPECT_TRUE(watch_.argument_block_zero);
  // The dispatcher's wiping buffer, of exactly the password's size, was
  // released at the end of the task (the session keeps its own copy).
  EXPECT_EQ(watch_.secret_sized_blocks, 1u);
}

TEST_F(DispatchSecrets, APasswordIsWipedFromTheArgumentsWhenTheCallEndsEarly) {
  struct Case {
    const char* name;
    std::string args;
    std::string answer;
  };
  const std::string password = R"("password": ")" + PASSWORD + R"(")";
  const std::vector<Case> cases{
      {"account_login", R"({"login": "aline", )" + password + R"(, "code": 7})",
       "error: Commande account_login : argument « code » invalide (un texte attendu)"},
      {"account_login", "{" + password + R"(, "code": ""})",
       "error: Commande account_login : argument « login » manquant"},
      {"twins_connect", R"({"accountId": 12, "slot": 0, "characterId": "7", )" + password + "}",
       "error: Commande twins_connect : argument « characterId » invalide (un entier positif ou null attendu)"},
      {"twins_connect", R"({"accountId": 12, "slot": 2, "characterId": null, )" + password + "}",
       "error: Deux sessions seulement : principal et jumeau."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    {
      std::lock_guard lock(watch_.mutex);
      watch_.requests_when_argument_wiped.reset();
      watch_.argument_block_zero = false;
    }
    EXPECT_EQ(dispatch(c.name, c.args), c.answer);
    std::lock_guard lock(watch_.mutex);
    EXPECT_TRUE(watch_.requests_when_argument_wiped.has_value());
    EXPECT_TRUE(watch_.argument_block_zero);
  }
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace valmorin
