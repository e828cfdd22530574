// The launcher's own process, as the system shows it to the user's others.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/programs_for_another_user.h"
#include "support/undumpable_checks.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

constexpr std::chrono::milliseconds LONG_WAIT{20000};

// A loopback port that takes connections and never answers: a request to it
// waits until its own time-out.
struct SilentPort {
  platform::UniqueFd socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  int port = 0;
  SilentPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 8) != 0 || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port = ntohs(address.sin_port);
  }
};

TEST(UndumpableLauncher, NoOtherProcessOfTheUserReadsItAndAQuitSignalLeavesNoCore) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test runs the launcher as another user";
  SilentPort service;
  ASSERT_GT(service.port, 0);
  const test::ProgramsForAnotherUser programs({VALMORIN_TEST_LAUNCHER});
  if (!programs.unusable_because().empty()) GTEST_SKIP() << programs.unusable_because();
  const std::filesystem::path program = std::filesystem::canonical(programs.copy_of(VALMORIN_TEST_LAUNCHER));
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  // Run by "nobody", allowed cores of any size in a folder of its own, and
  // held by a news request that gets no answer.
  std::vector<std::string> launch = test::as_nobody({program.string(), "--newstest", (dir.path() / "out.txt").string()});
  launch.insert(launch.begin(), {"/bin/sh", "-c", "ulimit -c unlimited && cd \"$1\" && shift && exec \"$@\"", "sh",
                                 dir.path().string()});
  auto launcher = test::ChildProcess::start(
      launch, {{"VALMORIN_UPDATE_URL", "http://127.0.0.1:" + std::to_string(service.port) + "/"}});
  ASSERT_TRUE(launcher);
  const std::string process = "/proc/" + std::to_string(launcher->pid());
  // Once it runs, its files belong to root, as those of a process that
  // cannot be inspected do.
  ASSERT_TRUE(test::eventually(
      [&] {
        std::error_code error;
        if (std::filesystem::read_symlink(process + "/exe", error) != program) return false;
        struct stat memory {};
        return ::stat((process + "/mem").c_str(), &memory) == 0 && memory.st_uid == 0;
      },
      LONG_WAIT))
      << "the launcher stayed open to its user's other processes";
  const test::AccessAsNobody access = test::access_as_nobody(launcher->pid());
  EXPECT_FALSE(access.traced);
  EXPECT_FALSE(access.memory_read);

  launcher->send_signal(SIGQUIT);
  EXPECT_EQ(launcher->wait_for_exit(LONG_WAIT), -1) << "ended by the signal";
  EXPECT_FALSE(test::holds_a_core_file(dir.path()));
}

}  // namespace
}  // namespace valmorin
