#include "platform/grouped_child.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/posix/child_guard.h"
#include "platform/posix/guard_end.h"

extern char** environ;

namespace valmorin::platform {

namespace {

// A pipe whose two ends are above the standard descriptors, so that the
// child's dup2 calls cannot overwrite one another. The system's error code.
int open_high_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  read_end.reset(ends[0]);
  write_end.reset(ends[1]);
  for (UniqueFd* end : {&read_end, &write_end}) {
    if (end->get() > 2) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    end->reset(moved);
  }
  return 0;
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

bool has_ended_unreaped(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

struct Reported {
  pid_t client = -1;
  std::optional<ChildStartStep> failed;
  int code = 0;
  bool namespace_refused = false;
};

// Reads the guard's and the child's records until every writer is gone: the
// guard closes its end once the child is started, the child's exec closes
// the child's.
Reported read_reports(const UniqueFd& report) {
  Reported reported;
  GuardReport record;
  for (;;) {
    const ssize_t count = ::read(report.get(), &record, sizeof record);
    if (count < 0 && errno == EINTR) continue;
    if (count != sizeof record) return reported;
    if (record.kind == GuardReport::client_started) {
      reported.client = record.value;
      continue;
    }
    if (record.kind == GuardReport::namespace_refused) {
      reported.namespace_refused = true;
      continue;
    }
    if (reported.failed) continue;  // the first failure is the one told
    reported.code = record.value;
    if (record.kind == GuardReport::guard_failed) reported.failed = ChildStartStep::guard;
    if (record.kind == GuardReport::binding_failed) reported.failed = ChildStartStep::binding;
    if (record.kind == GuardReport::program_failed) reported.failed = ChildStartStep::program;
  }
}

// Starts the guard as fork does, in the new namespaces that the way asks for;
// -1 and errno when the system refuses them. There is no C library call for
// that: the guard runs only async-signal-safe calls, as after _Fork.
pid_t fork_guard(ChildContainment containment) {
  if (containment == ChildContainment::guard_only) return ::fork();
  clone_args namespaces{};
  namespaces.flags = CLONE_NEWPID;
  if (containment == ChildContainment::user_and_pid_namespaces) namespaces.flags |= CLONE_NEWUSER;
  namespaces.exit_signal = SIGCHLD;
  return static_cast<pid_t>(::syscall(SYS_clone3, &namespaces, sizeof namespaces));
}

std::optional<ChildContainment> weaker(ChildContainment containment) {
  if (containment == ChildContainment::user_and_pid_namespaces) return ChildContainment::pid_namespace;
  if (containment == ChildContainment::pid_namespace) return ChildContainment::guard_only;
  return std::nullopt;
}

}  // namespace

GroupedChild::GroupedChild(GroupedChild&& other) noexcept
    : process_(std::exchange(other.process_, -1)),
      handle_(std::move(other.handle_)),
      guard_(std::exchange(other.guard_, -1)),
      namespaced_(other.namespaced_),
      control_(std::move(other.control_)) {}

GroupedChild& GroupedChild::operator=(GroupedChild&& other) noexcept {
  if (this != &other) {
    release();
    process_ = std::exchange(other.process_, -1);
    handle_ = std::move(other.handle_);
    guard_ = std::exchange(other.guard_, -1);
    namespaced_ = other.namespaced_;
    control_ = std::move(other.control_);
  }
  return *this;
}

Result<bool> GroupedChild::has_ended() const {
  if (!handle_.valid()) return true;
  pollfd ended{.fd = handle_.get(), .events = POLLIN, .revents = 0};
  const int count = ::poll(&ended, 1, 0);
  if (count < 0) return fail(os_error_text(errno));
  return count == 1;
}

Result<void> GroupedChild::terminate() {
  if (!handle_.valid()) return {};
  // The guard takes down everything below it; the byte cannot block (the
  // end is non-blocking) and fails harmlessly once the guard has ended.
  const char teardown = 0;
  (void)!::write(control_.get(), &teardown, 1);
  if (::syscall(SYS_pidfd_send_signal, handle_.get(), SIGKILL, nullptr, 0) == 0 || errno == ESRCH) return {};
  return fail(os_error_text(errno));
}

void GroupedChild::release() {
  // The end of the control stream: the guard kills everything below it,
  // reaps it all and ends; it is reaped last, or killed when it takes longer
  // than its bound.
  control_.reset();
  if (guard_ > 0) end_guard(guard_, namespaced_);
  handle_.reset();
  process_ = -1;
  guard_ = -1;
}

namespace {

// One start in one way; `refused` when the system refused that way's
// namespaces, which leaves nothing started.
Result<StartedChild> start_contained(const ChildProgram& program, ChildContainment containment,
                                     ChildStartStep* failed_step, bool& refused) {
  const auto failure = [failed_step](ChildStartStep step, int code) {
    if (failed_step != nullptr) *failed_step = step;
    return fail(os_error_text(code));
  };
  ignore_broken_pipe_signal();
  UniqueFd input_read, input_write, output_read, output_write, error_read, error_write;
  for (auto [read_end, write_end] : {std::pair{&input_read, &input_write}, std::pair{&output_read, &output_write},
                                     std::pair{&error_read, &error_write}}) {
    if (const int code = open_high_pipe(*read_end, *write_end); code != 0) return failure(ChildStartStep::program, code);
  }
  UniqueFd report_read, report_write, control_read, control_write;
  for (auto [read_end, write_end] : {std::pair{&report_read, &report_write}, std::pair{&control_read, &control_write}}) {
    if (const int code = open_high_pipe(*read_end, *write_end); code != 0) return failure(ChildStartStep::guard, code);
  }
  if (::fcntl(control_write.get(), F_SETFL, O_NONBLOCK) != 0) return failure(ChildStartStep::guard, errno);

  std::vector<std::string> arguments{program.program.string()};
  arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
  std::vector<std::string> variables = child_environment(program);
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(variables);
  const std::string folder = program.working_folder.string();
  const bool own_user_namespace = containment == ChildContainment::user_and_pid_namespaces;
  const std::string user_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1";
  const std::string group_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1";
  const GuardPlan plan{.program = arguments.front().c_str(),
                       .argv = argv.data(),
                       .envp = envp.data(),
                       .folder = folder.c_str(),
                       .input = input_read.get(),
                       .output = output_write.get(),
                       .error = error_write.get(),
                       .report = report_write.get(),
                       .control = control_read.get(),
                       .namespaced = containment != ChildContainment::guard_only,
                       .user_map = own_user_namespace ? user_map.c_str() : nullptr,
                       .group_map = own_user_namespace ? group_map.c_str() : nullptr,
                       .refuse_guard = program.refused_step == ChildStartStep::guard,
                       .refuse_binding = program.refused_step == ChildStartStep::binding,
                       .refuse_program = program.refused_step == ChildStartStep::program};

  const pid_t guard = fork_guard(containment);
  if (guard < 0 && containment != ChildContainment::guard_only) {
    refused = true;
    return fail(os_error_text(errno));
  }
  if (guard < 0) return failure(ChildStartStep::guard, errno);
  if (guard == 0) run_guard(plan);
  // Only the guard's and the child's copies remain, so the report ends and
  // the child's streams reach their end when those processes are gone.
  for (UniqueFd* end : {&input_read, &output_write, &error_write, &report_write, &control_read}) end->reset();
  const Reported reported = read_reports(report_read);
  // The end of the control stream makes the guard take down whatever was
  // started; it ends, and is reaped.
  const auto abandon = [&](ChildStartStep step, int code) {
    control_write.reset();
    end_guard(guard, plan.namespaced);
    return failure(step, code);
  };
  if (reported.namespace_refused) {
    refused = true;
    control_write.reset();
    end_guard(guard, plan.namespaced);
    return fail(os_error_text(ECHILD));
  }
  if (reported.failed) return abandon(*reported.failed, reported.code);
  if (reported.client <= 0) return abandon(ChildStartStep::guard, ECHILD);
  UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, reported.client, 0)));
  if (!handle) {
    const int code = errno;
    return abandon(ChildStartStep::binding, code);
  }
  // The guard never reaps the child before its teardown: while the guard
  // runs, the handle names the child.
  if (has_ended_unreaped(guard)) return abandon(ChildStartStep::binding, ECHILD);
  return StartedChild{.process = GroupedChild(reported.client, std::move(handle), guard, plan.namespaced, std::move(control_write)),
                      .input = PipeWriter(std::move(input_write)),
                      .output = PipeReader(std::move(output_read)),
                      .error = PipeReader(std::move(error_read))};
}

}  // namespace

Result<StartedChild> start_grouped_child(const ChildProgram& program, ChildStartStep* failed_step) {
  // A refusal of the namespaces is no failure: the next, weaker way is taken.
  ChildContainment containment = program.strongest;
  for (;;) {
    bool refused = false;
    auto started = start_contained(program, containment, failed_step, refused);
    const std::optional<ChildContainment> next = weaker(containment);
    if (!refused || !next) return started;
    containment = *next;
  }
}

}  // namespace valmorin::platform
