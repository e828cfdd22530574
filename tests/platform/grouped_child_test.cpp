#include "platform/grouped_child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "support/child_processes.h"
#include "support/pipe_text.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace valmorin::platform {
namespace {

// Only a failing test waits this long.
constexpr std::chrono::milliseconds LONG_WAIT{20000};

// Readable once the process has ended; any process, not only a child.
UniqueFd process_handle(int pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

bool ends_within(const UniqueFd& handle, std::chrono::milliseconds timeout) {
  pollfd wait{.fd = handle.get(), .events = POLLIN, .revents = 0};
  return ::poll(&wait, 1, static_cast<int>(timeout.count())) == 1;
}

Result<StartedChild> start_double(std::vector<std::string> arguments) {
  return start_grouped_child(
      {.program = VALMORIN_TEST_TWIN_CLIENT, .arguments = std::move(arguments), .working_folder = "/", .environment = {}});
}

bool is_zombie_child(int pid) {
  const std::vector<int> zombies = test::zombie_children();
  return std::find(zombies.begin(), zombies.end(), pid) != zombies.end();
}

TEST(GroupedChild, TheLauncherKilledTakesTheClientAndItsGrandchildAlong) {
  // The stand-in launcher starts the client from a thread that has ended
  // before it prints anything.
  auto host = test::ChildProcess::start({VALMORIN_TEST_TWIN_HOST, VALMORIN_TEST_TWIN_CLIENT});
  ASSERT_TRUE(host);
  auto client_line = host->wait_for_line("client ", LONG_WAIT);
  auto grandchild_line = host->wait_for_line("grandchild ", LONG_WAIT);
  ASSERT_TRUE(client_line && grandchild_line) << host->output();
  int client = 0, grandchild = 0, death_signal = 0;
  ASSERT_EQ(std::sscanf(client_line->c_str(), "client %d", &client), 1);
  ASSERT_EQ(std::sscanf(grandchild_line->c_str(), "grandchild %d pdeathsig %d", &grandchild, &death_signal), 2);
  EXPECT_EQ(death_signal, SIGKILL);
  const UniqueFd client_handle = process_handle(client);
  const UniqueFd grandchild_handle = process_handle(grandchild);
  ASSERT_TRUE(client_handle.valid() && grandchild_handle.valid());
  EXPECT_FALSE(ends_within(client_handle, std::chrono::milliseconds(0)));

  host->send_signal(SIGKILL);
  ASSERT_TRUE(host->wait_for_exit(LONG_WAIT));
  EXPECT_TRUE(ends_within(client_handle, LONG_WAIT));
  EXPECT_TRUE(ends_within(grandchild_handle, LONG_WAIT));
}

TEST(GroupedChild, AnEndedChildIsSeenWithoutBeingReapedUntilReleased) {
  auto started = start_double({"--exit-at-once"});
  ASSERT_TRUE(started.ok()) << started.error();
  const int pid = started->process.id();
  const UniqueFd handle = process_handle(pid);
  ASSERT_TRUE(ends_within(handle, LONG_WAIT));
  auto ended = started->process.has_ended();
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_TRUE(*ended);
  EXPECT_TRUE(*started->process.has_ended());
  // Its id still names it: it cannot be given to another process yet.
  EXPECT_TRUE(is_zombie_child(pid));
  EXPECT_TRUE(started->process.terminate().ok());
  // Writing to it fails instead of ending the launcher with SIGPIPE.
  EXPECT_FALSE(started->input.write_all("{}\n", std::chrono::milliseconds(100)).ok());

  started->process = GroupedChild();
  EXPECT_FALSE(is_zombie_child(pid));
}

TEST(GroupedChild, ARunningChildIsKilledWhenReleased) {
  auto started = start_double({"--ignore-shutdown"});
  ASSERT_TRUE(started.ok()) << started.error();
  const UniqueFd handle = process_handle(started->process.id());
  auto ended = started->process.has_ended();
  ASSERT_TRUE(ended.ok());
  EXPECT_FALSE(*ended);
  started->process = GroupedChild();
  EXPECT_TRUE(ends_within(handle, std::chrono::milliseconds(0)));
}

TEST(GroupedChild, NoOtherChildInheritsAClientsPipes) {
  auto first = start_double({});
  ASSERT_TRUE(first.ok()) << first.error();
  auto second = start_double({});
  ASSERT_TRUE(second.ok()) << second.error();
  const UniqueFd first_handle = process_handle(first->process.id());
  // The double ends at the end of its input; were the second child holding a
  // copy of the first one's input, that end would never come.
  first->input = PipeWriter();
  EXPECT_TRUE(ends_within(first_handle, LONG_WAIT));
}

TEST(GroupedChild, RunsInItsFolderWithTheAddedVariables) {
  test::TempDir dir;
  test::ScopedEnvironment inherited("VALMORIN_TWINS_CONTROL", "ancienne");
  auto started = start_grouped_child(
      {.program = "/bin/sh",
       .arguments = {"-c", "printf '%s|%s|%s' \"$VALMORIN_TWINS_CONTROL\" \"$(pwd)\" \"$(env | grep -c '^VALMORIN_TWINS_CONTROL=')\""},
       .working_folder = dir.path(),
       .environment = {{"VALMORIN_TWINS_CONTROL", "stdio-v1"}}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(test::read_to_end(started->output), "stdio-v1|" + dir.path().string() + "|1");
}

TEST(GroupedChild, AProgramThatCannotStartGivesTheSystemsText) {
  test::TempDir dir;
  auto started = start_grouped_child(
      {.program = dir.path() / "absent", .arguments = {}, .working_folder = dir.path(), .environment = {}});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
  auto no_folder = start_grouped_child(
      {.program = VALMORIN_TEST_TWIN_CLIENT, .arguments = {}, .working_folder = dir.path() / "absent", .environment = {}});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace valmorin::platform
