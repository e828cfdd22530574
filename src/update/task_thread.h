#pragma once
// A task of the update run: work on a thread of its own whose result, or the
// description of its abnormal end, is collected by waiting for it. No
// exception leaves the thread.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/result.h"

namespace valmorin {

inline Error abnormal_end(const char* what) { return fail(std::string("tâche interrompue : ") + what); }

template <class T>
class TaskThread {
 public:
  // `work` is a callable giving Result<T>; it may hold what only it owns.
  template <class Work>
  explicit TaskThread(Work work) : slot_(std::make_unique<std::optional<Result<T>>>()) {
    try {
      thread_ = std::thread([slot = slot_.get(), work = std::move(work)]() mutable {
        try {
          slot->emplace(std::move(work)());
        } catch (const std::exception& error) {
          slot->emplace(abnormal_end(error.what()));
        } catch (...) {
          slot->emplace(abnormal_end("exception inconnue"));
        }
      });
    } catch (const std::system_error& error) {
      slot_->emplace(fail(std::string("tâche impossible à démarrer : ") + error.what()));
    }
  }
  TaskThread(TaskThread&&) noexcept = default;
  TaskThread& operator=(TaskThread&&) = delete;
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;
  ~TaskThread() {
    if (thread_.joinable()) thread_.join();
  }

  // False when no thread could be made; wait() then gives the reason.
  bool started() const { return thread_.joinable(); }

  // Waits until the work has ended; called once.
  Result<T> wait() {
    if (thread_.joinable()) thread_.join();
    return std::move(**slot_);
  }

 private:
  std::unique_ptr<std::optional<Result<T>>> slot_;
  std::thread thread_;
};

}  // namespace valmorin
