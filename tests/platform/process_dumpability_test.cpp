/*
 * Checks that make_process_undumpable stops a process from leaving a core file and from being
 * traced or having its memory read by another process of the same user. The test runs only as
 * root. It runs two cases, and in each it forks a child that prepares itself and then reports it
 * is ready by closing its end of a pipe. The parent waits for that, probes the child through
 * access_as_nobody, and then kills it with SIGQUIT. Last, it checks the wait status and the folder
 * for a core.
 */
#include "platform/process_dumpability.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/undumpable_checks.h"
#include "support/temp_dir.h"

namespace valmorin::platform {
namespace {

TEST(ProcessDumpability, AnUndumpableProcessLeavesNoCoreAndIsClosedToTheUsersOtherProcesses) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test takes another user's identity";
  struct Case {
    const char* what;
    bool undumpable;
  };
  // The first case shows that each check sees what the second one forbids.
  for (const Case c : {Case{"as started", false}, Case{"made undumpable", true}}) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    // The folder is opened to everyone so the child can still write a core there after
    // become_nobody.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    int ready[2];
    // The parent's read gets EOF only once every write end is closed, so probing waits until the
    // child has finished its setup.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t subject = ::fork();
    if (subject == 0) {
      // Cores of any size, in a folder of its own.
      const rlimit any_size{RLIM_INFINITY, RLIM_INFINITY};
      // The exit codes 101 and 102 mark failed setup steps; they appear in the WIFSIGNALED
      // assertion message.
      if (::setrlimit(RLIMIT_CORE, &any_size) != 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(101);
      test::become_nobody();
      if (c.undumpable && !make_process_undumpable()) ::_exit(102);
      ::close(ready[1]);
      for (;;) ::pause();
    }
    ASSERT_GT(subject, 0);
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) > 0) {
    }
    ::close(ready[0]);

    const test::AccessAsNobody access = test::access_as_nobody(subject);
    EXPECT_EQ(access.traced, !c.undumpable);
    EXPECT_EQ(access.memory_read, !c.undumpable);
    // The default action of SIGQUIT ends the process and dumps core, so only the dumpable case
    // should leave one.
    ASSERT_EQ(::kill(subject, SIGQUIT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(subject, &status, 0), subject);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended before the signal: " << WEXITSTATUS(status);
    if (c.undumpable) {
      EXPECT_FALSE(WCOREDUMP(status));
      EXPECT_FALSE(test::holds_a_core_file(dir.path()));
    } else if (test::cores_go_to_the_working_folder()) {
      EXPECT_TRUE(WCOREDUMP(status));
      EXPECT_TRUE(test::holds_a_core_file(dir.path()));
    }
  }
}

}  // namespace
}  // namespace valmorin::platform
