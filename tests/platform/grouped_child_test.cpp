/*
 * Tests start_grouped_child and the GroupedChild it returns, using a twin client double and a twin
 * host that plays the launcher. The child and everything it starts, processes in a session of
 * their own included, must end when the launcher dies, when the child is released or terminated,
 * and when its guard is signalled. The client runs below a guard process, held in the strongest
 * ChildContainment the system grants up to the one asked for. Helpers here read /proc to tell a
 * process's namespaces and zombie state, and use pidfds to wait for the end of any process. Tests
 * also check that failed starts leave no process and that an ended child stays unreaped until
 * released.
 */
#include "platform/grouped_child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/child_processes.h"
#include "support/escaping_helpers.h"
#include "support/eventually.h"
#include "support/pipe_text.h"
#include "support/programs_for_another_user.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace valmorin::platform {
namespace {

// Only a failing test waits this long.
constexpr std::chrono::milliseconds LONG_WAIT{20000};

// Readable once the process has ended; any process, not only a child.
UniqueFd process_handle(int pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

// A pidfd polls readable once its process has ended, so exactly one ready descriptor means it
// ended. An error or a timeout both give false, and a zero timeout only looks at the present.
bool ends_within(const UniqueFd& handle, std::chrono::milliseconds timeout) {
  pollfd wait{.fd = handle.get(), .events = POLLIN, .revents = 0};
  return ::poll(&wait, 1, static_cast<int>(timeout.count())) == 1;
}

// Starts the twin client in '/' with no added variables. The step named by refused_step is
// refused, and failed_step receives the step at which a start failed.
Result<StartedChild> start_double(std::vector<std::string> arguments,
                                  std::optional<ChildStartStep> refused_step = std::nullopt,
                                  ChildStartStep* failed_step = nullptr,
                                  ChildContainment strongest = ChildContainment::user_and_pid_namespaces) {
  return start_grouped_child({.program = VALMORIN_TEST_TWIN_CLIENT,
                              .arguments = std::move(arguments),
                              .working_folder = "/",
                              .environment = {},
                              .refused_step = refused_step,
                              .strongest = strongest},
                             failed_step);
}

// The strongest way at or below `strongest` that the system grants.
ChildContainment granted_from(ChildContainment strongest) {
  // Both namespaces are reported only when asked for and when this process may make both of them.
  if (strongest == ChildContainment::user_and_pid_namespaces && test::system_grants(CLONE_NEWUSER | CLONE_NEWPID)) {
    return strongest;
  }
  // Otherwise a PID namespace alone is used if the system grants it and guard_only was not asked
  // for. For example, asking for pid_namespace where only CLONE_NEWPID is granted gives
  // pid_namespace.
  if (strongest != ChildContainment::guard_only && test::system_grants(CLONE_NEWPID)) return ChildContainment::pid_namespace;
  return ChildContainment::guard_only;
}

// Whether a process is in a namespace of another than this test's.
bool in_other_namespace(int pid, const char* kind) {
  struct stat own {}, theirs {};
  const std::string path = std::string("/ns/") + kind;
  // Two processes share a namespace when their /proc ns entries have the same inode. A failed
  // stat, for example of a reaped process, gives false.
  return ::stat(("/proc/self" + path).c_str(), &own) == 0 &&
         ::stat(("/proc/" + std::to_string(pid) + path).c_str(), &theirs) == 0 && own.st_ino != theirs.st_ino;
}

// The way a started child is held, as the system shows it.
ChildContainment way_taken(int pid) {
  // Being outside this test's PID namespace means a namespace was made for the child. The user
  // namespace then tells the two stronger ways apart.
  if (!in_other_namespace(pid, "pid")) return ChildContainment::guard_only;
  return in_other_namespace(pid, "user") ? ChildContainment::user_and_pid_namespaces : ChildContainment::pid_namespace;
}

// Ended and not reaped: its id cannot be given to another process yet.
bool is_zombie(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the last ')', because the command name in parentheses may itself hold
  // ')' or spaces. An unreadable file gives empty text and so false.
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && text.compare(name_end, 4, ") Z ") == 0;
}

// Whether this process has any child left, living or ended.
bool has_children() {
  siginfo_t info{};
  // WNOHANG keeps the call from blocking and WNOWAIT leaves any ended child unreaped. The call
  // fails only when no child exists at all.
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The process id in the double's line "<word> <pid>".
int reported_pid(PipeReader& output, const std::string& word) {
  // Other lines are skipped until one starts with the word and a space; for example, "escaped
  // 4321" gives 4321.
  for (;;) {
    const std::string line = test::read_line(output);
    // An empty line is taken as the end of the output, reported as -1.
    if (line.empty()) return -1;
    if (line.starts_with(word + " ")) return std::atoi(line.c_str() + word.size() + 1);
  }
}

TEST(GroupedChild, TheLauncherKilledTakesTheClientAndItsGrandchildrenAlong) {
  // The stand-in launcher starts the client from a thread that has ended
  // before it prints anything. One grandchild stays in the client's group,
  // the other has a session of its own and ignores SIGTERM.
  auto host = test::ChildProcess::start(
      {VALMORIN_TEST_TWIN_HOST, VALMORIN_TEST_TWIN_CLIENT, "--grandchild", "--escaped-grandchild"});
  ASSERT_TRUE(host);
  // In the order the host prints them.
  auto grandchild_line = host->wait_for_line("grandchild ", LONG_WAIT);
  auto escaped_line = host->wait_for_line("escaped ", LONG_WAIT);
  auto client_line = host->wait_for_line("client ", LONG_WAIT);
  ASSERT_TRUE(client_line && grandchild_line && escaped_line) << host->output();
  int client = 0, grandchild = 0, death_signal = 0, escaped = 0;
  ASSERT_EQ(std::sscanf(client_line->c_str(), "client %d", &client), 1);
  ASSERT_EQ(std::sscanf(grandchild_line->c_str(), "grandchild %d pdeathsig %d", &grandchild, &death_signal), 2);
  ASSERT_EQ(std::sscanf(escaped_line->c_str(), "escaped %d", &escaped), 1);
  // The grandchild kept in the client's group must have SIGKILL as its parent-death signal.
  EXPECT_EQ(death_signal, SIGKILL);
  // The handles are taken while the processes live; a pidfd can be waited on even though none of
  // them is this test's child.
  const UniqueFd client_handle = process_handle(client);
  const UniqueFd grandchild_handle = process_handle(grandchild);
  const UniqueFd escaped_handle = process_handle(escaped);
  ASSERT_TRUE(client_handle.valid() && grandchild_handle.valid() && escaped_handle.valid());
  // Both still run before the host is killed, so their end below is caused by the kill.
  EXPECT_FALSE(ends_within(client_handle, std::chrono::milliseconds(0)));
  EXPECT_FALSE(ends_within(escaped_handle, std::chrono::milliseconds(0)));

  // SIGKILL lets the host clean nothing up, so the three processes can end only through the way
  // the client is held.
  host->send_signal(SIGKILL);
  ASSERT_TRUE(host->wait_for_exit(LONG_WAIT));
  EXPECT_TRUE(ends_within(client_handle, LONG_WAIT));
  EXPECT_TRUE(ends_within(grandchild_handle, LONG_WAIT));
  EXPECT_TRUE(ends_within(escaped_handle, LONG_WAIT));
}

TEST(GroupedChild, WhatTheChildStartedInASessionOfItsOwnEndsOnRelease) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool client_ends_first;
  };
  const std::vector<Case> cases{
      {"while the child runs", {"--escaped-grandchild"}, false},
      // Its parent gone, the grandchild is adopted by the guard, not by init.
      {"after the child ended by itself", {"--escaped-grandchild", "--exit-after-first"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The double prints an "escaped <pid>" line for the grandchild that has a session of its own.
    auto started = start_double(c.arguments);
    ASSERT_TRUE(started.ok()) << started.error();
    const int escaped = reported_pid(started->output, "escaped");
    ASSERT_GT(escaped, 0);
    const UniqueFd escaped_handle = process_handle(escaped);
    const UniqueFd client_handle = process_handle(started->process.id());
    ASSERT_TRUE(escaped_handle.valid() && client_handle.valid());
    if (c.client_ends_first) {
      // With --exit-after-first the first input line makes the client end while its grandchild
      // lives on.
      ASSERT_TRUE(started->input.write_all("{}\n", std::chrono::seconds(5)));
      ASSERT_TRUE(ends_within(client_handle, LONG_WAIT));
      EXPECT_TRUE(*started->process.has_ended());
    }
    // The grandchild outlives the client, so only the release can end it.
    EXPECT_FALSE(ends_within(escaped_handle, std::chrono::milliseconds(100)));
    // The release waits until everything below the guard is gone.
    started->process = GroupedChild();
    // A zero timeout: the release has already returned, so the grandchild must be gone by now.
    ASSERT_TRUE(ends_within(escaped_handle, std::chrono::milliseconds(0)));
    EXPECT_TRUE(ends_within(client_handle, std::chrono::milliseconds(0)));
    EXPECT_EQ(test::read_to_end(started->output), "VALMORIN_TWINS/1 {\"event\":\"ready\"}\n")
        << "the output ends once the grandchild holding it is gone";
  }
}

TEST(GroupedChild, TerminateKillsTheChildAndWhatItStartedWithoutWaiting) {
  auto started = start_double({"--escaped-grandchild", "--ignore-shutdown"});
  ASSERT_TRUE(started.ok()) << started.error();
  const int escaped = reported_pid(started->output, "escaped");
  ASSERT_GT(escaped, 0);
  const UniqueFd escaped_handle = process_handle(escaped);
  // terminate does not wait, so the ends are awaited here. The child ignores the double's shutdown
  // request, and the escaped grandchild must still end.
  ASSERT_TRUE(started->process.terminate().ok());
  EXPECT_TRUE(ends_within(escaped_handle, LONG_WAIT));
  EXPECT_TRUE(test::eventually([&] { return *started->process.has_ended(); }, LONG_WAIT));
}

TEST(GroupedChild, AGuardToldToEndTakesEverythingBelowItAlong) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    auto started = start_double({"--escaped-grandchild"});
    ASSERT_TRUE(started.ok()) << started.error();
    const int escaped = reported_pid(started->output, "escaped");
    ASSERT_GT(escaped, 0);
    const UniqueFd escaped_handle = process_handle(escaped);
    // The client's parent is its guard; it must be neither init nor this test process.
    const int guard = test::parent_of(started->process.id());
    ASSERT_GT(guard, 1);
    ASSERT_NE(guard, ::getpid()) << "the client runs below its guard, not below the launcher";
    // Each of these signals, sent to the guard alone, must bring down the escaped grandchild and
    // the client.
    ASSERT_EQ(::kill(guard, signal), 0);
    EXPECT_TRUE(ends_within(escaped_handle, LONG_WAIT));
    EXPECT_TRUE(test::eventually([&] { return *started->process.has_ended(); }, LONG_WAIT));
  }
}

TEST(GroupedChild, EachFailingStepIsToldAndLeavesNoProcess) {
  struct Case {
    const char* what;
    std::optional<ChildStartStep> refused;
    std::filesystem::path program;
    ChildStartStep step;
    std::string text;
  };
  const std::vector<Case> cases{
      {"no guard", ChildStartStep::guard, VALMORIN_TEST_TWIN_CLIENT, ChildStartStep::guard,
       "Operation not permitted (os error 1)"},
      {"not bound to its guard", ChildStartStep::binding, VALMORIN_TEST_TWIN_CLIENT, ChildStartStep::binding,
       "Operation not permitted (os error 1)"},
      {"program refused", ChildStartStep::program, VALMORIN_TEST_TWIN_CLIENT, ChildStartStep::program,
       "Operation not permitted (os error 1)"},
      {"no program", std::nullopt, "/nonexistent/client", ChildStartStep::program,
       "No such file or directory (os error 2)"},
  };
  // Starting with no children makes the check after each failed start meaningful.
  ASSERT_FALSE(has_children());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The step starts at a value other than the expected one, so the check shows that
    // start_grouped_child wrote it. For example, the guard case starts it at program.
    ChildStartStep step = c.step == ChildStartStep::guard ? ChildStartStep::program : ChildStartStep::guard;
    auto started = start_grouped_child(
        {.program = c.program, .arguments = {}, .working_folder = "/", .environment = {}, .refused_step = c.refused},
        &step);
    ASSERT_FALSE(started.ok());
    // A refused step gives the system's 'not permitted' text. A missing program fails at the
    // program step with the 'no such file' text.
    EXPECT_EQ(started.error(), c.text);
    EXPECT_EQ(step, c.step);
    EXPECT_FALSE(has_children()) << "the guard and the child are gone and reaped";
  }
}

TEST(GroupedChild, AnEndedChildIsSeenWithoutBeingReapedUntilReleased) {
  auto started = start_double({"--exit-at-once"});
  ASSERT_TRUE(started.ok()) << started.error();
  const int pid = started->process.id();
  const UniqueFd handle = process_handle(pid);
  // The pidfd shows the end without reaping, which would otherwise make the id free for reuse.
  ASSERT_TRUE(ends_within(handle, LONG_WAIT));
  auto ended = started->process.has_ended();
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_TRUE(*ended);
  // A second call gives the same answer, so asking does not reap the child.
  EXPECT_TRUE(*started->process.has_ended());
  // Its id still names it: it cannot be given to another process yet.
  EXPECT_TRUE(is_zombie(pid));
  // Terminating a child that has already ended still succeeds.
  EXPECT_TRUE(started->process.terminate().ok());
  // Writing to it fails instead of ending the launcher with SIGPIPE.
  EXPECT_FALSE(started->input.write_all("{}\n", std::chrono::milliseconds(100)).ok());

  // Releasing reaps it, so its /proc entry goes away.
  started->process = GroupedChild();
  EXPECT_FALSE(is_zombie(pid));
}

TEST(GroupedChild, ARunningChildIsKilledWhenReleased) {
  auto started = start_double({"--ignore-shutdown"});
  ASSERT_TRUE(started.ok()) << started.error();
  const UniqueFd handle = process_handle(started->process.id());
  auto ended = started->process.has_ended();
  ASSERT_TRUE(ended.ok());
  // A running child is reported as not ended.
  EXPECT_FALSE(*ended);
  started->process = GroupedChild();
  // The release killed the child and returned only after it ended, so a zero timeout suffices.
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
  // A variable of the same name is inherited from this process with another value.
  test::ScopedEnvironment inherited("VALMORIN_TWINS_CONTROL", "ancienne");
  auto started = start_grouped_child(
      {.program = "/bin/sh",
       .arguments = {"-c", "printf '%s|%s|%s' \"$VALMORIN_TWINS_CONTROL\" \"$(pwd)\" \"$(env | grep -c '^VALMORIN_TWINS_CONTROL=')\""},
       .working_folder = dir.path(),
       .environment = {{"VALMORIN_TWINS_CONTROL", "stdio-v1"}},
       .refused_step = {}});
  ASSERT_TRUE(started.ok()) << started.error();
  // The added value wins and appears exactly once ("|1"), and pwd shows the working folder.
  EXPECT_EQ(test::read_to_end(started->output), "stdio-v1|" + dir.path().string() + "|1");
}

TEST(GroupedChild, AProgramThatCannotStartGivesTheSystemsText) {
  test::TempDir dir;
  auto started = start_grouped_child(
      {.program = dir.path() / "absent", .arguments = {}, .working_folder = dir.path(), .environment = {}, .refused_step = {}});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
  // A missing working folder fails with the same system text as a missing program.
  auto no_folder = start_grouped_child(
      {.program = VALMORIN_TEST_TWIN_CLIENT, .arguments = {}, .working_folder = dir.path() / "absent", .environment = {}, .refused_step = {}});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

TEST(GroupedChild, AChildThatKillsItsGuardLeavesNothingOnceReleasedOrOnceTheLauncherEnds) {
  if (granted_from(ChildContainment::user_and_pid_namespaces) != ChildContainment::user_and_pid_namespaces) {
    GTEST_SKIP() << "the system grants no user namespace here, where a child could escape its guard";
  }
  // release drops the GroupedChild. normal_exit sends the host SIGUSR1, and kill sends SIGKILL.
  enum class End { release, normal_exit, kill };
  for (const End end : {End::release, End::normal_exit, End::kill}) {
    SCOPED_TRACE(static_cast<int>(end));
    test::TempDir dir;
    test::EscapingHelpers helpers(dir.path() / "helpers");
    const std::vector<std::string> arguments{"--escape-guard", helpers.file().string()};
    if (end == End::release) {
      auto started = start_double(arguments);
      ASSERT_TRUE(started.ok()) << started.error();
      ASSERT_TRUE(helpers.wait_for_reports(LONG_WAIT));
      // A nonzero count shows the escape attempt did trace the guard, so a real escape is being
      // tested.
      EXPECT_NE(helpers.traced(), 0) << "a process inside traced the guard";
      started->process = GroupedChild();
    } else {
      std::vector<std::string> host{VALMORIN_TEST_TWIN_HOST, VALMORIN_TEST_TWIN_CLIENT};
      host.insert(host.end(), arguments.begin(), arguments.end());
      auto launcher = test::ChildProcess::start(host);
      ASSERT_TRUE(launcher);
      ASSERT_TRUE(helpers.wait_for_reports(LONG_WAIT));
      ASSERT_TRUE(launcher->wait_for_line("client ", LONG_WAIT)) << launcher->output();
      EXPECT_NE(helpers.traced(), 0) << "a process inside traced the guard";
      launcher->send_signal(end == End::kill ? SIGKILL : SIGUSR1);
      ASSERT_TRUE(launcher->wait_for_exit(LONG_WAIT));
    }
    // No helper process may still be alive after the wait, whichever way the launcher let go.
    EXPECT_EQ(helpers.alive_after(LONG_WAIT), 0u);
  }
}

TEST(GroupedChild, InAPidNamespaceAloneAChildThatKillsItsGuardLeavesNothingOnceReleased) {
  if (granted_from(ChildContainment::pid_namespace) != ChildContainment::pid_namespace) {
    GTEST_SKIP() << "only a privileged launcher makes a PID namespace alone";
  }
  test::TempDir dir;
  test::EscapingHelpers helpers(dir.path() / "helpers");
  // Only a PID namespace is asked for, without a user namespace.
  auto started = start_double({"--escape-guard", helpers.file().string()}, std::nullopt, nullptr,
                              ChildContainment::pid_namespace);
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_TRUE(helpers.wait_for_reports(LONG_WAIT));
  // The tracer, as privileged as the launcher, may trace the guard here; the
  // double lets it go again.
  started->process = GroupedChild();
  EXPECT_EQ(helpers.alive_after(LONG_WAIT), 0u);
}

TEST(GroupedChild, EachStartTakesTheStrongestWayTheSystemGrantsAndItsFilesKeepTheirOwner) {
  for (const ChildContainment strongest : {ChildContainment::user_and_pid_namespaces, ChildContainment::pid_namespace,
                                           ChildContainment::guard_only}) {
    SCOPED_TRACE(static_cast<int>(strongest));
    test::TempDir dir;
    // The script prints its ids, creates 'written', then runs cat, which lives until its input
    // closes.
    auto started = start_grouped_child({.program = "/bin/sh",
                                        .arguments = {"-c", "printf '%s %s' \"$(id -u)\" \"$(id -g)\"; : > written; exec cat"},
                                        .working_folder = dir.path(),
                                        .environment = {},
                                        .refused_step = {},
                                        .strongest = strongest});
    ASSERT_TRUE(started.ok()) << started.error();
    // The way taken must be the strongest the system grants at or below the one asked for.
    EXPECT_EQ(way_taken(started->process.id()), granted_from(strongest));
    // Closing the input ends cat, so the read below finds the end of the output.
    started->input = PipeWriter();
    // Inside a user namespace the ids must still show as this process's effective ids.
    EXPECT_EQ(test::read_to_end(started->output), std::to_string(::geteuid()) + " " + std::to_string(::getegid()));
    struct stat written {};
    ASSERT_EQ(::stat((dir.path() / "written").c_str(), &written), 0);
    // The file made by the child belongs to the launcher's user and group, not to an unmapped id.
    EXPECT_EQ(written.st_uid, ::geteuid());
    EXPECT_EQ(written.st_gid, ::getegid());
  }
}

TEST(GroupedChild, InEachWayAnOrphanThatEndsIsReapedAndTheEndedChildIsNotUntilReleased) {
  // The orphan may also be the first process of a namespace that the child
  // made further in, where its own id is 1.
  for (const bool nested : {false, true})
  for (const ChildContainment strongest : {ChildContainment::user_and_pid_namespaces, ChildContainment::pid_namespace,
                                           ChildContainment::guard_only}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(strongest)) + (nested ? " nested" : ""));
    std::vector<std::string> arguments{"--escaped-grandchild", "--exit-after-first"};
    // The client makes a further namespace in which the orphan is process 1.
    if (nested) arguments.emplace_back("--nested-namespace");
    auto started = start_double(arguments, std::nullopt, nullptr, strongest);
    ASSERT_TRUE(started.ok()) << started.error();
    const int client = started->process.id();
    const int escaped = reported_pid(started->output, "escaped");
    ASSERT_GT(escaped, 0);
    const UniqueFd escaped_handle = process_handle(escaped);
    ASSERT_TRUE(escaped_handle.valid());
    // One input line ends the client, leaving the grandchild to its guard.
    ASSERT_TRUE(started->input.write_all("{}\n", std::chrono::seconds(5)));
    ASSERT_TRUE(test::eventually([&] { return *started->process.has_ended(); }, LONG_WAIT));
    // Its parent gone, the grandchild belongs to the guard, which reaps it
    // once it ends.
    ASSERT_EQ(::syscall(SYS_pidfd_send_signal, escaped_handle.get(), SIGKILL, nullptr, 0), 0);
    // kill with signal 0 still succeeds on a zombie, so its failure means the guard reaped the
    // grandchild.
    EXPECT_TRUE(test::eventually([&] { return ::kill(escaped, 0) != 0; }, LONG_WAIT)) << "left a zombie";
    // The ended client itself stays a zombie, so its id cannot be handed to another process before
    // release.
    EXPECT_TRUE(is_zombie(client)) << "the child's id must keep naming it";
    started->process = GroupedChild();
    EXPECT_FALSE(is_zombie(client));
  }
}

TEST(GroupedChild, AGuardHeldStoppedIsKilledWithinItsBoundAndLeavesNothing) {
  struct Case {
    const char* what;
    ChildContainment containment;
    const char* how;
  };
  // Where nothing inside can stop or trace the guard, nothing is to bound.
  const std::vector<Case> cases{
      {"stopped, guard alone", ChildContainment::guard_only, "stop"},
      {"traced by a privileged child, guard alone", ChildContainment::guard_only, "trace"},
      {"traced by a privileged child, PID namespace alone", ChildContainment::pid_namespace, "trace"},
  };
  ASSERT_FALSE(has_children());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases the system cannot grant are skipped, as is tracing when not run as root.
    if (granted_from(c.containment) != c.containment) continue;
    if (std::string_view(c.how) == "trace" && ::geteuid() != 0) continue;
    // The double makes a holder process that either stops the guard or traces it.
    auto started = start_double({"--hold-guard", c.how, "--escaped-grandchild"}, std::nullopt, nullptr, c.containment);
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_EQ(way_taken(started->process.id()), c.containment);
    const int escaped = reported_pid(started->output, "escaped");
    const std::string holder_line = test::read_line(started->output);
    int holder = 0, code = -1;
    // The line reads "holder <pid> <code>", and a code of 0 means the hold succeeded.
    ASSERT_EQ(std::sscanf(holder_line.c_str(), "holder %d %d", &holder, &code), 2) << holder_line;
    ASSERT_EQ(code, 0) << "the child could not hold its guard";
    const int guard = test::parent_of(started->process.id());
    const UniqueFd client_handle = process_handle(started->process.id());
    const UniqueFd escaped_handle = process_handle(escaped);
    const UniqueFd holder_handle = process_handle(holder);
    const UniqueFd guard_handle = process_handle(guard);
    ASSERT_TRUE(client_handle.valid() && escaped_handle.valid() && holder_handle.valid() && guard_handle.valid());

    // The release must return within the bound. The last function kills the holder and continues
    // the guard, which lets an overrunning release finish.
    EXPECT_TRUE(test::returns_within([&] { started->process = GroupedChild(); }, LONG_WAIT, [&] {
      ::syscall(SYS_pidfd_send_signal, holder_handle.get(), SIGKILL, nullptr, 0);
      ::syscall(SYS_pidfd_send_signal, guard_handle.get(), SIGCONT, nullptr, 0);
    })) << "the release waited on the held guard";
    // The client, the grandchild, the holder and the guard have all ended.
    for (const UniqueFd* handle : {&client_handle, &escaped_handle, &holder_handle, &guard_handle}) {
      EXPECT_TRUE(ends_within(*handle, std::chrono::milliseconds(0)));
    }
    EXPECT_FALSE(has_children()) << "the guard is reaped";
  }
}

TEST(GroupedChild, AnUnprivilegedUndumpableLauncherStillHasItsChildInItsOwnNamespaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test takes another user's identity";
  // The probe checks that this user may make a user and a PID namespace, which the test needs.
  auto prober = test::ChildProcess::start(test::as_nobody({"/usr/bin/unshare", "--user", "--pid", "--fork", "true"}));
  ASSERT_TRUE(prober);
  if (prober->wait_for_exit(LONG_WAIT) != 0) GTEST_SKIP() << "the system grants no user namespace to that user";
  const test::ProgramsForAnotherUser programs({VALMORIN_TEST_TWIN_HOST, VALMORIN_TEST_TWIN_CLIENT});
  if (!programs.unusable_because().empty()) GTEST_SKIP() << programs.unusable_because();

  // Copies of the programs that the other user can run.
  const std::vector<std::string> host = test::as_nobody(
      {programs.copy_of(VALMORIN_TEST_TWIN_HOST), programs.copy_of(VALMORIN_TEST_TWIN_CLIENT), "--grandchild"});
  auto launcher = test::ChildProcess::start(host);
  ASSERT_TRUE(launcher);
  auto client_line = launcher->wait_for_line("client ", LONG_WAIT);
  ASSERT_TRUE(client_line) << launcher->output();
  // The pid starts after the 7 characters of "client ".
  const int client = std::atoi(client_line->c_str() + 7);
  EXPECT_EQ(way_taken(client), ChildContainment::user_and_pid_namespaces);
  // Its /proc files belong to root: no other process of that user reads it.
  struct stat launcher_files {}, client_files {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(launcher->pid()) + "/mem").c_str(), &launcher_files), 0);
  // The launcher's /proc files belong to root, so no other process of that user may read its
  // memory.
  EXPECT_EQ(launcher_files.st_uid, 0u);
  // The client, started afresh, is the user's own again.
  ASSERT_EQ(::stat(("/proc/" + std::to_string(client) + "/mem").c_str(), &client_files), 0);
  EXPECT_EQ(client_files.st_uid, 65534u);
  const UniqueFd client_handle = process_handle(client);
  // Killing the launcher must still end its client.
  launcher->send_signal(SIGKILL);
  ASSERT_TRUE(launcher->wait_for_exit(LONG_WAIT));
  EXPECT_TRUE(ends_within(client_handle, LONG_WAIT));
}

}  // namespace
}  // namespace valmorin::platform
