/*
 * Tests dispatch_command, which maps a command name from the page to its handler. It checks the
 * JSON arguments against each command's table, then either answers inline or schedules a task on
 * the shell. Dispatcher builds a ManagedState with per-test user folders and a browser opener that
 * only records addresses, and call returns the RecordedReply the answer is read from. Tests cover
 * inline versus task commands, argument refusals and their order, the accepted argument ranges,
 * unknown names left unhandled, and open_link's fixed destinations.
 */
#include "app/dispatch_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_url.h"
#include "twins/session_action.h"
#include "support/fake_shell.h"
#include "support/scoped_environment.h"
#include "support/scoped_user_folders.h"
#include "launcher_config_fixture.h"

namespace valmorin {
namespace {

using nlohmann::json;
using test::FakeShell;
using test::recorded_reply;

struct Dispatcher {
  test::ScopedUserFolders folders;  // settings and install folder of this test only
  FakeShell shell;
  ManagedState state;
  std::vector<std::string> opened;  // addresses handed to the browser opener

  Dispatcher() {
    state.config = std::make_shared<const LauncherConfig>(test::config_in(folders));
    // Replaces the browser opener, so no browser starts and each address is only recorded.
    state.open_web_address = [this](const std::string& address) -> Result<void> {
      opened.push_back(address);
      return {};
    };
  }

  // Dispatches one call; the answer is read from the returned record.
  test::RecordedReply call(const std::string& name, json args, bool* handled = nullptr) {
    test::RecordedReply recorded = recorded_reply();
    // dispatch_command returns whether it knew the name. The caller may skip reading that through
    // a null pointer.
    const bool was_handled = dispatch_command(shell, state, CommandCall{name, std::move(args), recorded.reply});
    if (handled != nullptr) *handled = was_handled;
    return recorded;
  }
};

// Arguments as the page's JSON text.
struct NamedCall {
  const char* name;
  const char* args;
};

// Inline commands have answered by the time dispatch returns. Task commands leave exactly one
// pending task and answer only once the shell runs it.
TEST(DispatchCommand, InlineCommandsAnswerBeforeReturningTaskCommandsLater) {
  // The news task must fail fast, without reaching any outside address;
  // server_status is left out: it probes the game server's built-in address.
  struct Case {
    NamedCall call;
    bool task;
  };
  const std::vector<Case> cases{
      {{"status", "{}"}, false},
      {{"set_install_dir", R"({"dir": "/tmp/jeu"})"}, false},
      {{"open_link", R"({"destination": "website"})"}, false},
      {{"account_available", "{}"}, false},
      {{"twins_action", R"({"action": "select", "slot": 1})"}, false},
      {{"twins_status", "{}"}, false},
      {{"update", "{}"}, true},
      {{"launch", "{}"}, true},
      {{"news", "{}"}, true},
      {{"account_login", R"({"login": "joueur", "password": "secret", "code": ""})"}, true},
      {{"account_profile", "{}"}, true},
      {{"account_logout", "{}"}, true},
      {{"twins_connect", R"({"accountId": 12, "slot": 0, "characterId": null, "password": null})"}, true},
      {{"twins_close", "{}"}, true},
      {{"twins_prewarm", R"({"accountId": 12})"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.name);
    // A fresh Dispatcher per case keeps pending tasks and state from one command out of the next.
    Dispatcher d;
    bool handled = false;
    auto recorded = d.call(c.call.name, json::parse(c.call.args), &handled);
    EXPECT_TRUE(handled);
    // A task has only been started: its answer comes from its own thread.
    EXPECT_EQ(recorded.reply.answered(), !c.task);
    EXPECT_EQ(d.shell.pending_tasks(), c.task ? 1u : 0u);
    // The fake shell runs queued tasks on this thread, after which every command has answered.
    d.shell.run_tasks();
    EXPECT_TRUE(recorded.reply.answered());
  }
}

// Refusals name the command and the argument. A non-object argument list counts as a missing
// argument. slot must be an integer from 0 to 255, so 256 and 1.0 both fail.
TEST(DispatchCommand, BadArgumentsAreRefusedBeforeTheBodyRuns) {
  struct Case {
    NamedCall call;
    std::string error;
  };
  const std::vector<Case> cases{
      {{"open_link", R"({"destination": 5})"}, "Commande open_link : argument « destination » invalide (un texte attendu)"},
      {{"open_link", "{}"}, "Commande open_link : argument « destination » manquant"},
      {{"open_link", "[]"}, "Commande open_link : argument « destination » manquant"},
      {{"set_install_dir", R"({"dir": null})"}, "Commande set_install_dir : argument « dir » invalide (un texte attendu)"},
      {{"twins_action", R"({"action": "select", "slot": 256})"},
       "Commande twins_action : argument « slot » invalide (un entier de 0 à 255 attendu)"},
      {{"twins_action", R"({"action": "select", "slot": 1.0})"},
       "Commande twins_action : argument « slot » invalide (un entier de 0 à 255 attendu)"},
      {{"twins_prewarm", R"({"accountId": -1})"},
       "Commande twins_prewarm : argument « accountId » invalide (un entier positif attendu)"},
      {{"twins_connect", R"({"accountId": 3, "slot": 0, "characterId": "7", "password": null})"},
       "Commande twins_connect : argument « characterId » invalide (un entier positif ou null attendu)"},
      // The first bad argument in the table's order is the one named.
      {{"twins_connect", R"({"slot": 256, "characterId": "7"})"}, "Commande twins_connect : argument « accountId » manquant"},
      {{"twins_connect", R"({"accountId": 3, "slot": 0, "characterId": 7})"},
       "Commande twins_connect : argument « password » manquant"},
      {{"account_login", R"({"login": "a", "password": 3, "code": ""})"},
       "Commande account_login : argument « password » invalide (un texte attendu)"},
  };
  for (const Case& c : cases) {
    Dispatcher d;
    auto recorded = d.call(c.call.name, json::parse(c.call.args));
    // Tasks are run first because task commands answer, even with a refusal, only from their task.
    d.shell.run_tasks();
    ASSERT_TRUE(recorded.answer->has_value()) << c.call.name;
    ASSERT_FALSE(recorded.answer->value().ok()) << c.call.name;
    EXPECT_EQ(recorded.answer->value().error(), c.error);
    // No refused open_link ever reaches the opener.
    EXPECT_TRUE(d.opened.empty());
  }
}

TEST(DispatchCommand, ArgumentsOfTheRightTypeAreAccepted) {
  // Unused keys are ignored; null is taken where the table allows it. The
  // body's own first check answers, so the arguments reached it.
  Dispatcher d;
  // 18446744073709551615 is the largest unsigned 64-bit integer and passes as accountId. Slot 255
  // is the top of the allowed range.
  auto recorded = d.call("twins_connect", json::parse(R"({"accountId": 18446744073709551615, "slot": 255,
                                                      "characterId": 7, "password": "x", "extra": true})"));
  d.shell.run_tasks();
  ASSERT_TRUE(recorded.answer->has_value());
  EXPECT_EQ(recorded.answer->value().error(), TWO_SESSIONS_ONLY_TEXT);
}

TEST(DispatchCommand, UnknownNamesAreNotHandled) {
  // Matching is exact and case-sensitive: no case variant, trailing space, hyphenated form or near
  // name is handled, answered or queued.
  for (const char* name : {"", "Status", "status ", "open-link", "relaunch", "twins_state"}) {
    Dispatcher d;
    bool handled = true;
    auto recorded = d.call(name, json::object(), &handled);
    EXPECT_FALSE(handled) << name;
    EXPECT_FALSE(recorded.reply.answered()) << name;
    EXPECT_EQ(d.shell.pending_tasks(), 0u) << name;
  }
}

TEST(OpenLink, OpensTheFixedAddressesAndNothingElse) {
  for (const char* destination : {"website", "account", "discord"}) {
    Dispatcher d;
    auto recorded = d.call("open_link", {{"destination", destination}});
    ASSERT_TRUE(recorded.answer->has_value());
    EXPECT_EQ(recorded.answer->value().value(), "null");
    // Each known destination opens exactly the address link_url gives for it, once.
    EXPECT_EQ(d.opened, std::vector<std::string>{*link_url(destination)});
  }
  // Any change of case or surrounding space makes a destination unknown.
  for (const char* unknown : {"Website", " website", "website ", ""}) {
    Dispatcher d;
    auto recorded = d.call("open_link", {{"destination", unknown}});
    ASSERT_TRUE(recorded.answer->has_value());
    EXPECT_EQ(recorded.answer->value().error(), "Destination inconnue") << unknown;
    EXPECT_TRUE(d.opened.empty()) << unknown;
  }
}

TEST(OpenLink, AnOpenerThatCannotStartIsReported) {
  Dispatcher d;
  d.state.open_web_address = [](const std::string&) -> Result<void> {
    return fail("No such file or directory (os error 2)");
  };
  auto recorded = d.call("open_link", {{"destination", "discord"}});
  ASSERT_TRUE(recorded.answer->has_value());
  // The opener's own error text follows the fixed French prefix unchanged.
  EXPECT_EQ(recorded.answer->value().error(), "Impossible d’ouvrir le navigateur : No such file or directory (os error 2)");
}

}  // namespace
}  // namespace valmorin
