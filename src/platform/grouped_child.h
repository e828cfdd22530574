#pragma once
// A child program that the launcher drives over its three standard streams
// and that must never outlive it: the child and everything it starts form a
// process group of their own, killed when the launcher releases the child or
// when the launcher itself ends, even by SIGKILL.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/pipe_ends.h"

namespace valmorin::platform {

struct ChildProgram {
  std::filesystem::path program;  // an absolute path
  std::vector<std::string> arguments;  // after the program's own name
  std::filesystem::path working_folder;
  // Added to the launcher's environment, each replacing a variable of the
  // same name.
  std::vector<std::pair<std::string, std::string>> environment;
};

// The started child and its group. Releasing it (destruction) kills the whole
// group and reaps the child; until then the child is never reaped, so its id
// cannot name another process.
class GroupedChild {
 public:
  GroupedChild() = default;
  GroupedChild(int process, int guard, UniqueFd lifeline)
      : process_(process), guard_(guard), lifeline_(std::move(lifeline)) {}
  GroupedChild(GroupedChild&& other) noexcept;
  GroupedChild& operator=(GroupedChild&& other) noexcept;
  GroupedChild(const GroupedChild&) = delete;
  GroupedChild& operator=(const GroupedChild&) = delete;
  ~GroupedChild() { release(); }

  int id() const { return process_; }
  // Whether the child has ended, asked without waiting and without reaping
  // it; the system's text when it cannot be asked.
  Result<bool> has_ended() const;
  // Kills the child and every process of its group; the system's text.
  Result<void> terminate();

 private:
  void release();

  int process_ = -1;
  // A small process that kills the group once the launcher is gone: the
  // end of `lifeline` is what it waits for.
  int guard_ = -1;
  UniqueFd lifeline_;
};

struct StartedChild {
  GroupedChild process;
  PipeWriter input;
  PipeReader output;
  PipeReader error;
};

// Starts the program with its standard streams piped to the launcher, the
// default signal dispositions and no blocked signals. The start runs on one
// thread that lives as long as the launcher, since the kernel's parent-death
// signal follows the thread that started a child, not the process; so the
// child outlives the task that asked for it. The system's text on failure.
Result<StartedChild> start_grouped_child(const ChildProgram& program);

}  // namespace valmorin::platform
