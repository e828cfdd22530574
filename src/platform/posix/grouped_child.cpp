#include "platform/grouped_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace valmorin::platform {

namespace {

// ---- The starter thread ----------------------------------------------------

struct StarterQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::packaged_task<void()>> jobs;
};

[[noreturn]] void serve(const std::shared_ptr<StarterQueue>& queue) {
  for (;;) {
    std::packaged_task<void()> job;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return !queue->jobs.empty(); });
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    job();
  }
}

// Runs `work` on the one thread that starts children and waits for it. The
// thread is never joined: it must live until the process ends, and it keeps
// its own share of the queue for the time after static destruction. Throws
// std::system_error when that thread cannot be made.
void run_on_starter_thread(std::function<void()> work) {
  static const std::shared_ptr<StarterQueue> queue = [] {
    auto made = std::make_shared<StarterQueue>();
    std::thread([made] { serve(made); }).detach();
    return made;
  }();
  std::packaged_task<void()> job(std::move(work));
  std::future<void> done = job.get_future();
  {
    std::lock_guard lock(queue->mutex);
    queue->jobs.push_back(std::move(job));
  }
  queue->wake.notify_one();
  done.get();
}

// ---- In the forked processes: async-signal-safe calls only ------------------

struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* folder;
  int input;   // the child's ends, all above 2
  int output;
  int error;
  int exec_report;  // close-on-exec: closed by a successful exec
  pid_t launcher;
};

[[noreturn]] void become_child(const ChildPlan& plan) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The launcher may have ended before the death signal was armed.
  if (::getppid() != plan.launcher) ::_exit(127);
  int code = 0;
  if (::dup2(plan.input, 0) < 0 || ::dup2(plan.output, 1) < 0 || ::dup2(plan.error, 2) < 0) code = errno;
  // Whatever else the launcher has open stays out of the child.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (code == 0 && ::chdir(plan.folder) != 0) code = errno;
  if (code == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    code = errno;
  }
  (void)!::write(plan.exec_report, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void become_guard(int lifeline, pid_t group) {
  // A group of its own: a terminal's signals to the launcher's group pass it.
  ::setpgid(0, 0);
  if (::dup2(lifeline, 0) == 0) ::close_range(1, ~0U, 0);
  char byte = 0;
  // No one writes: the read ends when the last writer, the launcher, is gone.
  while (::read(0, &byte, 1) < 0 && errno == EINTR) {
  }
  ::kill(-group, SIGKILL);
  ::_exit(0);
}

// ---- In the launcher ---------------------------------------------------------

// A pipe whose two ends are above the standard descriptors, so that the
// child's dup2 calls cannot overwrite one another.
Result<void> open_high_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  read_end.reset(ends[0]);
  write_end.reset(ends[1]);
  for (UniqueFd* end : {&read_end, &write_end}) {
    if (end->get() > 2) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return fail(os_error_text(errno));
    end->reset(moved);
  }
  return {};
}

std::vector<std::string> child_environment(const ChildProgram& program) {
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const auto& [added, value] : program.environment) replaced = replaced || added == name;
    if (!replaced) variables.emplace_back(variable);
  }
  for (const auto& [name, value] : program.environment) variables.push_back(name + "=" + value);
  return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

struct Forked {
  pid_t child = -1;
  pid_t guard = -1;
  int error = 0;
};

// Runs on the starter thread: the child, then its guard.
Forked fork_child_and_guard(const ChildPlan& plan, UniqueFd& exec_report, int exec_report_read, int lifeline_read) {
  Forked forked;
  forked.child = ::fork();
  if (forked.child < 0) {
    forked.error = errno;
    return forked;
  }
  if (forked.child == 0) become_child(plan);
  // Only the child's copy may remain, or the read below would never end.
  exec_report.reset();
  int code = 0;
  ssize_t count = 0;
  while ((count = ::read(exec_report_read, &code, sizeof code)) < 0 && errno == EINTR) {
  }
  if (count > 0) {
    reap(forked.child);
    forked.child = -1;
    forked.error = count == sizeof code && code != 0 ? code : ECHILD;
    return forked;
  }
  forked.guard = ::fork();
  if (forked.guard == 0) become_guard(lifeline_read, forked.child);
  if (forked.guard < 0) {
    forked.error = errno;
    ::kill(-forked.child, SIGKILL);
    reap(forked.child);
    forked.child = -1;
  }
  return forked;
}

}  // namespace

GroupedChild::GroupedChild(GroupedChild&& other) noexcept
    : process_(std::exchange(other.process_, -1)),
      guard_(std::exchange(other.guard_, -1)),
      lifeline_(std::move(other.lifeline_)) {}

GroupedChild& GroupedChild::operator=(GroupedChild&& other) noexcept {
  if (this != &other) {
    release();
    process_ = std::exchange(other.process_, -1);
    guard_ = std::exchange(other.guard_, -1);
    lifeline_ = std::move(other.lifeline_);
  }
  return *this;
}

Result<bool> GroupedChild::has_ended() const {
  if (process_ <= 0) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(process_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return fail(os_error_text(errno));
  }
  return info.si_pid == process_;
}

Result<void> GroupedChild::terminate() {
  if (process_ <= 0) return {};
  if (::kill(-process_, SIGKILL) == 0) return {};
  // The group may be gone while the child itself has not been reaped.
  if (errno == ESRCH && (::kill(process_, SIGKILL) == 0 || errno == ESRCH)) return {};
  return fail(os_error_text(errno));
}

void GroupedChild::release() {
  if (process_ > 0) {
    ::kill(-process_, SIGKILL);
    ::kill(process_, SIGKILL);
  }
  if (guard_ > 0) {
    ::kill(guard_, SIGKILL);
    reap(guard_);
  }
  // Reaped last: until now the group's id could not name another group.
  if (process_ > 0) reap(process_);
  lifeline_.reset();
  process_ = -1;
  guard_ = -1;
}

Result<StartedChild> start_grouped_child(const ChildProgram& program) {
  ignore_broken_pipe_signal();
  UniqueFd input_read, input_write, output_read, output_write, error_read, error_write;
  UniqueFd report_read, report_write, lifeline_read, lifeline_write;
  for (auto [read_end, write_end] : {std::pair{&input_read, &input_write}, std::pair{&output_read, &output_write},
                                     std::pair{&error_read, &error_write}, std::pair{&report_read, &report_write},
                                     std::pair{&lifeline_read, &lifeline_write}}) {
    if (auto opened = open_high_pipe(*read_end, *write_end); !opened) return std::move(opened).take_error();
  }

  std::vector<std::string> arguments{program.program.string()};
  arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
  std::vector<std::string> variables = child_environment(program);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(variables);
  const std::string folder = program.working_folder.string();
  const ChildPlan plan{.program = arguments.front().c_str(),
                       .argv = argv.data(),
                       .envp = envp.data(),
                       .folder = folder.c_str(),
                       .input = input_read.get(),
                       .output = output_write.get(),
                       .error = error_write.get(),
                       .exec_report = report_write.get(),
                       .launcher = ::getpid()};

  Forked forked;
  try {
    run_on_starter_thread(
        [&] { forked = fork_child_and_guard(plan, report_write, report_read.get(), lifeline_read.get()); });
  } catch (const std::system_error& failure) {
    return fail(os_error_text(failure.code()));
  }
  if (forked.child < 0) return fail(os_error_text(forked.error));
  return StartedChild{.process = GroupedChild(forked.child, forked.guard, std::move(lifeline_write)),
                      .input = PipeWriter(std::move(input_write)),
                      .output = PipeReader(std::move(output_read)),
                      .error = PipeReader(std::move(error_read))};
}

}  // namespace valmorin::platform
