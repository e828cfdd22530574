#pragma once
// A shell without a window for the launcher's handlers: it records what they
// ask of it. Tasks wait until the test runs them, each on its own thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace valmorin::test {

class FakeWindow final : public ShellWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  Result<void> minimize() override { return record("minimize"); }
  Result<void> unminimize() override { return record("unminimize"); }
  Result<void> show() override { return record("show"); }
  Result<void> set_focus() override { return record("set_focus"); }

  std::vector<std::string> actions() const;
  // Every action fails with this text from now on.
  void fail_actions(std::string text);

 private:
  Result<void> record(const char* action);

  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::string> actions_;
  std::optional<std::string> failure_;
};

struct EmittedEvent {
  std::string name;
  std::string payload_json;
};

class FakeShell final : public Shell {
 public:
  FakeShell();
  ~FakeShell() override;

  std::shared_ptr<ShellWindow> window(std::string_view label) override;
  void emit(std::string_view event, std::string payload_json) override;
  void spawn_task(std::function<void()> work) override;
  void run_on_main_thread(std::function<void()> work) override { work(); }
  void exit(int code) override;
  void release_single_instance() override;
  void reclaim_single_instance() override;

  // The window labelled "main"; none after close_main_window.
  std::shared_ptr<FakeWindow> main_window() const;
  void close_main_window();

  std::size_t pending_tasks() const;
  // Starts every waiting task on its own thread and waits until all ended.
  void run_tasks();

  std::vector<EmittedEvent> events() const;
  std::optional<int> exit_code() const;
  int exit_calls() const;
  int releases() const;
  int reclaims() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<FakeWindow> main_window_;
  std::vector<std::function<void()>> tasks_;
  std::vector<EmittedEvent> events_;
  std::optional<int> exit_code_;
  int exit_calls_ = 0;
  int releases_ = 0;
  int reclaims_ = 0;
};

// A reply that keeps what it was answered with, for one call.
struct RecordedReply {
  CallReply reply;
  std::shared_ptr<std::optional<Result<std::string>>> answer;
};
RecordedReply recorded_reply();

}  // namespace valmorin::test
