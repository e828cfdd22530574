/*
 * A Shell double with no window that records what the launcher's handlers ask of it. Every record
 * sits behind one mutex, and the test reads copies through the getters. Spawned work waits in a
 * queue until run_tasks starts it, each task on its own thread, and the destructor runs whatever
 * is still queued. The only window is a FakeWindow with the main label, which logs each action and
 * can be made to fail them all.
 */
#include "support/fake_shell.h"

#include <thread>

#include "config/main_window.h"

namespace valmorin::test {

std::vector<std::string> FakeWindow::actions() const {
  std::lock_guard lock(mutex_);
  return actions_;
}

void FakeWindow::fail_actions(std::string text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

// The action is logged even when it fails, so the test sees every attempt.
Result<void> FakeWindow::record(const char* action) {
  std::lock_guard lock(mutex_);
  actions_.emplace_back(action);
  if (failure_) return fail(*failure_);
  return {};
}

// Labelled with MAIN_WINDOW_LABEL, so that window() finds it by that label.
FakeShell::FakeShell() : main_window_(std::make_shared<FakeWindow>(std::string(MAIN_WINDOW_LABEL))) {}

// Queued work still runs, and its threads are joined before the shell goes.
FakeShell::~FakeShell() { run_tasks(); }

std::shared_ptr<ShellWindow> FakeShell::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // After close_main_window, every label gives null.
  if (main_window_ && main_window_->label() == label) return main_window_;
  return nullptr;
}

void FakeShell::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::move(payload_json)});
}

void FakeShell::spawn_task(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(work));
}

void FakeShell::exit(int code) {
  std::lock_guard lock(mutex_);
  ++exit_calls_;
  // Only the first code is kept; later calls are only counted.
  if (!exit_code_) exit_code_ = code;
}

void FakeShell::release_single_instance() {
  std::lock_guard lock(mutex_);
  ++releases_;
}

std::shared_ptr<FakeWindow> FakeShell::main_window() const {
  std::lock_guard lock(mutex_);
  return main_window_;
}

void FakeShell::close_main_window() {
  std::lock_guard lock(mutex_);
  main_window_.reset();
}

std::size_t FakeShell::pending_tasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

void FakeShell::run_tasks() {
  // Tasks may start tasks; run until none is left.
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      // The whole queue is taken under the lock and run without it, so tasks can spawn, emit or
      // exit without deadlock; tasks they spawn wait for the next round.
      batch.swap(tasks_);
    }
    if (batch.empty()) return;
    std::vector<std::thread> threads;
    for (auto& task : batch) threads.emplace_back(std::move(task));
    for (auto& thread : threads) thread.join();
  }
}

std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

int FakeShell::exit_calls() const {
  std::lock_guard lock(mutex_);
  return exit_calls_;
}

void FakeShell::reclaim_single_instance() {
  std::lock_guard lock(mutex_);
  ++reclaims_;
}

int FakeShell::reclaims() const {
  std::lock_guard lock(mutex_);
  return reclaims_;
}

int FakeShell::releases() const {
  std::lock_guard lock(mutex_);
  return releases_;
}

RecordedReply recorded_reply() {
  auto answer = std::make_shared<std::optional<Result<std::string>>>();
  // Answers arrive on task threads; the test reads them after joining those.
  CallReply reply([answer](Result<std::string> value) { answer->emplace(std::move(value)); });
  return {reply, answer};
}

}  // namespace valmorin::test
