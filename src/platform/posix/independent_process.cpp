#include "platform/independent_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <future>
#include <system_error>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

namespace valmorin::platform {

namespace {

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<void> start_independent_process(const std::filesystem::path& program,
                                       const std::filesystem::path& working_folder) {
  // The child changes folder before it starts the program, so a relative
  // program path must be made absolute here.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(program, error);
  if (error) return fail(os_error_text(error));

  // The reaper exists before the child does: a child that no thread could
  // reap would stay a zombie.
  std::promise<pid_t> started;
  std::thread reaper;
  try {
    reaper = std::thread([child = started.get_future()]() mutable {
      if (pid_t pid = child.get(); pid > 0) reap(pid);
    });
  } catch (const std::system_error& failure) {
    return fail(os_error_text(failure.code()));
  }
  reaper.detach();

  SpawnSetup setup;
  // The launcher ignores SIGPIPE; the game starts with the usual dispositions.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_addchdir_np(&setup.actions, working_folder.c_str());

  std::string path = absolute.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  // glibc reports a failed folder change or exec as posix_spawn's result.
  int code = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
  started.set_value(code == 0 ? pid : -1);
  if (code != 0) return fail(os_error_text(code));
  return {};
}

}  // namespace valmorin::platform
