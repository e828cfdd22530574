#include "platform/process_start.h"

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

Result<void> start_process(const ProcessStart& start) {
  if (start.argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<std::string> args = start.argv;
  if (!start.search_path) {
    // The child may change folder before it starts the program, so a relative
    // program path must be made absolute here.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(args[0], error);
    if (error) return fail(os_error_text(error));
    args[0] = absolute.string();
  }
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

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
  // The launcher ignores SIGPIPE; the child starts with the usual dispositions.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (start.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attributes, flags);
  if (start.working_folder) posix_spawn_file_actions_addchdir_np(&setup.actions, start.working_folder->c_str());

  pid_t pid = -1;
  // glibc reports a failed folder change or exec as the spawn's result.
  int code = start.search_path
                 ? ::posix_spawnp(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ)
                 : ::posix_spawn(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ);
  started.set_value(code == 0 ? pid : -1);
  if (code != 0) return fail(os_error_text(code));
  return {};
}

}  // namespace valmorin::platform
