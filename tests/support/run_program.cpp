/*
 * Runs a program as a child with posix_spawn and collects what it writes. Its standard output, and
 * its standard error when capture_errors is set, go into close-on-exec pipes whose write ends are
 * dup2ed onto descriptors 1 and 2 in the child. The parent closes its own copies of the write
 * ends, so reading stops at end of file. Both streams are read to their end before waitpid, and a
 * failure to make the pipes or to spawn marks the test failed and returns exit_code -1.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_environment.h"

namespace valmorin::test {

namespace {

// Everything until the writer end closes; the descriptor is closed.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  // A read error other than EINTR ends the loop just as end of file does, and what was read so far
  // is kept.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
  ProgramRun run;
  int output_ends[2];
  int error_ends[2] = {-1, -1};
  // error_ends stays at -1 when errors are not captured, so the closes below check capture_errors
  // rather than the descriptors.
  if (::pipe2(output_ends, O_CLOEXEC) != 0 || (options.capture_errors && ::pipe2(error_ends, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the new descriptor, so only 1 (and 2) survive the exec, while the
  // pipe's own descriptors close.
  posix_spawn_file_actions_adddup2(&actions, output_ends[1], STDOUT_FILENO);
  if (options.capture_errors) posix_spawn_file_actions_adddup2(&actions, error_ends[1], STDERR_FILENO);
  if (!options.working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_folder.c_str());
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = child_environment(options.environment);
  std::vector<char*> arg_pointers = exec_pointers(args);
  std::vector<char*> env_pointers = exec_pointers(environment);
  pid_t pid = -1;
  // args.front() is used as a path and not looked up in PATH, since this is posix_spawn and not
  // posix_spawnp; argv must not be empty.
  int spawned = posix_spawn(&pid, args.front().c_str(), &actions, nullptr, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(output_ends[1]);
  if (options.capture_errors) ::close(error_ends[1]);
  if (spawned != 0) {
    ::close(output_ends[0]);
    if (options.capture_errors) ::close(error_ends[0]);
    ADD_FAILURE() << "posix_spawn " << args.front() << ": " << std::strerror(spawned);
    return run;
  }
  // Both streams at once: a child blocked writing one would never close the other.
  std::thread error_reader;
  // The reference to run stays valid because the thread is joined before run is returned.
  if (options.capture_errors) error_reader = std::thread([&run, fd = error_ends[0]] { run.errors = read_all(fd); });
  run.output = read_all(output_ends[0]);
  if (error_reader.joinable()) error_reader.join();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal keeps exit_code -1; a normal end gives a code from 0 to 255.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace valmorin::test
