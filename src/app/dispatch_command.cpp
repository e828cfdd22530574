/*
 * Routes a command from the page by name through a fixed table of sixteen entries, each marked to
 * run inline or as a task. Each entry's runner reads the call's arguments through take_args,
 * returns early when they do not parse, then passes its command body to answer_with so the body's
 * answer goes to the call's reply. Inline entries run before dispatch_command returns. Task
 * entries go to shell.spawn_task with a copy of the shared state and the call moved into the task.
 */
#include "app/dispatch_command.h"

#include <array>
#include <string_view>
#include <utility>

#include "app/commands/account_commands.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "app/commands/twins_commands.h"

namespace valmorin {

namespace {

// inline_ runs on the dispatching thread; task runs on a task spawned by the shell.
enum class Runs { inline_, task };

// Takes the call's arguments in table order, runs the body and answers. A
// password leaves the call's arguments for a wiping buffer as it is taken.
using Runner = void (*)(Shell&, const ManagedState&, CommandCall&);

// The table row; name is matched exactly against the call's name.
struct CommandEntry {
  std::string_view name;
  Runs runs;
  Runner run;
};

// Runs the body and hands its CommandAnswer to the call's reply, so each runner answers in exactly
// one place once its arguments are in hand.
template <class Body>
void answer_with(const CommandCall& call, Body body) {
  call.reply.answer(body());
}

// Every runner is a lambda without captures, which is what lets it convert to the plain Runner
// function pointer; capturing anything here would stop the table from compiling.
const std::array<CommandEntry, 16> COMMANDS{{
    {"status", Runs::inline_,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return status_command(shell, state); });
     }},
    {"set_install_dir", Runs::inline_,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       auto args = take_args(call.reply, CommandArgs("set_install_dir", call.args).text("dir"));
       // On a failed parse the runner returns before the body runs; take_args was given the reply
       // and is the only code that has seen the failure.
       if (!args) return;
       answer_with(call, [&] { return set_install_dir_command(shell, state, std::get<0>(*args)); });
     }},
    {"open_link", Runs::inline_,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       auto args = take_args(call.reply, CommandArgs("open_link", call.args).text("destination"));
       if (!args) return;
       answer_with(call, [&] { return open_link_command(state, std::get<0>(*args)); });
     }},
    {"account_available", Runs::inline_,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return account_available_command(state); });
     }},
    {"twins_action", Runs::inline_,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       CommandArgs from("twins_action", call.args);
       // The readers are passed in the order the body takes them, and the parsed values come back
       // in a tuple in that same order.
       auto args = take_args(call.reply, from.text("action"), from.u8("slot"));
       if (!args) return;
       // References into the parsed tuple, which lives until the runner returns, so the body's
       // synchronous use of them stays valid.
       auto& [action, slot] = *args;
       answer_with(call, [&] { return twins_action_command(shell, *state.twins, action, slot); });
     }},
    {"twins_status", Runs::inline_,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return twins_status_command(*state.twins); });
     }},
    {"update", Runs::task,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return update_command(shell, state); });
     }},
    {"launch", Runs::task,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return launch_command(shell, state); });
     }},
    {"news", Runs::task,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return news_command(state); });
     }},
    {"server_status", Runs::task,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return server_status_command(state); });
     }},
    {"account_login", Runs::task,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       CommandArgs from("account_login", call.args);
       // The password is read as secret text, and the body sees it only through view() for the
       // duration of the call below.
       auto args = take_args(call.reply, from.text("login"), from.secret_text("password"), from.text("code"));
       if (!args) return;
       auto& [login, password, code] = *args;
       answer_with(call, [&] { return account_login_command(state, login, password.view(), code); });
     }},
    {"account_profile", Runs::task,
     [](Shell&, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return account_profile_command(state); });
     }},
    {"account_logout", Runs::task,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return account_logout_command(shell, state); });
     }},
    {"twins_connect", Runs::task,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       CommandArgs from("twins_connect", call.args);
       auto args = take_args(call.reply, from.u64("accountId"), from.u8("slot"), from.u64_or_null("characterId"),
                             from.secret_text_or_null("password"));
       if (!args) return;
       auto& [account_id, slot, character_id, password] = *args;
       // The string_view points into the secret buffer held in args. That buffer outlives the body
       // because answer_with runs the body before this runner returns.
       TwinsConnectArgs connect{account_id, slot, character_id,
                                password ? std::optional<std::string_view>(password->view()) : std::nullopt};
       answer_with(call, [&] { return twins_connect_command(shell, state, connect); });
     }},
    {"twins_close", Runs::task,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       answer_with(call, [&] { return twins_close_command(shell, *state.twins); });
     }},
    {"twins_prewarm", Runs::task,
     [](Shell& shell, const ManagedState& state, CommandCall& call) {
       auto args = take_args(call.reply, CommandArgs("twins_prewarm", call.args).u64("accountId"));
       if (!args) return;
       answer_with(call, [&] {
         return twins_prewarm_command(shell, state, std::get<0>(*args));
       });
     }},
}};

// Linear scan of the sixteen rows, first match wins. The pointer is into the static table, so it
// stays valid for the whole run.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : COMMANDS) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool dispatch_command(Shell& shell, const ManagedState& state, CommandCall call) {
  const CommandEntry* entry = find_command(call.name);
  // An unknown name leaves the call untouched and unanswered, and the false result tells the shell
  // so.
  if (entry == nullptr) return false;
  if (entry->runs == Runs::inline_) {
    entry->run(shell, state, call);
    return true;
  }
  // The state is copied because its members are shared pointers to the same objects, and the call
  // is moved so the task owns its arguments and reply. The runner is copied as a plain function
  // pointer. mutable is needed because the runner takes the call by non-const reference.
  shell.spawn_task([&shell, state, call = std::move(call), run = entry->run]() mutable { run(shell, state, call); });
  return true;
}

}  // namespace valmorin
