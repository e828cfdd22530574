#pragma once
// A child program that the launcher drives over its three standard streams
// and that must never outlive it, nor must anything it starts: the child runs
// below a small guard process that adopts whatever the child starts, wherever
// it moved its group or session, and kills it all when the launcher releases
// the child or when the launcher itself ends, even by SIGKILL. Where the
// system grants it, the guard is the first process of a PID namespace, so
// this holds even against a child that tries to kill or trace its guard.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/pipe_ends.h"

namespace valmorin::platform {

// The steps of a start, as its failures are told apart.
enum class ChildStartStep {
  guard,    // the guard that ends the child's processes could not be made
  binding,  // the child could not be bound to the guard
  program,  // the program could not be started: its pipes, its process, its executable
};

// How a start holds the child's processes, strongest first. Each start takes
// the first way that the system grants, and says nothing of those refused.
enum class ChildContainment {
  // The guard is the first process of a new PID namespace inside a new user
  // namespace that maps the launcher's user and group to themselves: nothing
  // inside can kill, stop or trace it, and its end ends everything inside.
  user_and_pid_namespaces,
  // The same without the user namespace (where only a privileged launcher may
  // make a PID namespace): a child with the privilege to trace any process can
  // still hold the guard stopped, until the release's bound kills it.
  pid_namespace,
  // The guard alone, a child subreaper: a child that kills it sets free what
  // it started; one that stops it is killed with all below the guard when the
  // release's bound has passed.
  guard_only,
};

struct ChildProgram {
  std::filesystem::path program;  // an absolute path
  std::vector<std::string> arguments;  // after the program's own name
  std::filesystem::path working_folder;
  // Added to the launcher's environment, each replacing a variable of the
  // same name.
  std::vector<std::pair<std::string, std::string>> environment;
  // Tests: this step fails as if the system had refused it.
  std::optional<ChildStartStep> refused_step;
  // Tests: the strongest way tried, as where the system refuses those before.
  ChildContainment strongest = ChildContainment::user_and_pid_namespaces;
};

// The started child and its guard. Releasing it (destruction) kills the
// child and everything it started and waits until they are all reaped, a
// bounded time whatever the child did to its guard (about two seconds past
// the teardown's own); until then the child is never reaped, so its id cannot
// name another process.
class GroupedChild {
 public:
  GroupedChild() = default;
  GroupedChild(int process, UniqueFd handle, int guard, bool namespaced, UniqueFd control)
      : process_(process),
        handle_(std::move(handle)),
        guard_(guard),
        namespaced_(namespaced),
        control_(std::move(control)) {}
  GroupedChild(GroupedChild&& other) noexcept;
  GroupedChild& operator=(GroupedChild&& other) noexcept;
  GroupedChild(const GroupedChild&) = delete;
  GroupedChild& operator=(const GroupedChild&) = delete;
  ~GroupedChild() { release(); }

  int id() const { return process_; }
  // Whether the child has ended, asked without waiting and without reaping
  // it; the system's text when it cannot be asked.
  Result<bool> has_ended() const;
  // Kills the child and has its guard kill everything it started, without
  // waiting for them; the system's text.
  Result<void> terminate();

 private:
  void release();

  int process_ = -1;
  // The child's process handle: asking and killing through it can never reach
  // another process, whoever reaps the child.
  UniqueFd handle_;
  // The guard, the launcher's own child, reaped on release.
  int guard_ = -1;
  // Whether the guard is the first process of a PID namespace of its own.
  bool namespaced_ = false;
  // A byte or the end of the stream (the launcher's release or its end, even
  // by SIGKILL) makes the guard kill everything below it and end.
  UniqueFd control_;
};

struct StartedChild {
  GroupedChild process;
  PipeWriter input;
  PipeReader output;
  PipeReader error;
};

// Starts the program below a new guard, with its standard streams piped to
// the launcher, the default signal dispositions and no blocked signals. The
// guard's life follows the launcher's process, not the calling thread's, so
// the child outlives the task that asked for it. On failure, the system's
// text, and the step that failed in `failed_step` when given; nothing started
// is left running.
Result<StartedChild> start_grouped_child(const ChildProgram& program, ChildStartStep* failed_step = nullptr);

}  // namespace valmorin::platform
