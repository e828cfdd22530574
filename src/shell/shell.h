#pragma once
// The web-view application shell as the launcher sees it: page commands in,
// answers and events out, the window, tasks, exit and the single-instance
// service. The GTK backend (src/shell/gtk) and the tests' fake implement it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/wiping_json.h"
#include "shell/call_reply.h"

namespace valmorin {

// One command call of the page. Its arguments may hold a password: they
// are a wiping value, moved from the page's message and never copied.
struct CommandCall {
  std::string name;
  WipingJson args;  // the call's argument object, as the page sent it
  CallReply reply;
};

enum class WindowEventKind { close_requested };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::close_requested;
  bool close_held = false;

  // Keeps the window open; the close request is dropped.
  void hold_close() { close_held = true; }
};

// A window of the application. Every operation may be called from any thread:
// the work runs on the main thread and the caller waits for its outcome.
class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  virtual std::string label() const = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
};

// What a second start handed over: its command line and working folder.
struct SecondStart {
  std::vector<std::string> args;
  std::string working_folder;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // The window with that label, or none (never opened, or already closed).
  virtual std::shared_ptr<ShellWindow> window(std::string_view label) = 0;

  // Sends an event to every page listener; the payload is a JSON text ("null"
  // for none) handed to the page as data. Any thread; returns at once.
  virtual void emit(std::string_view event, std::string payload_json) = 0;

  // Starts work as a task on a thread of its own; nothing waits for it.
  virtual void spawn_task(std::function<void()> work) = 0;

  // Runs work on the main thread, the thread of the window event loop: at once
  // when called there, otherwise queued; returns without waiting.
  virtual void run_on_main_thread(std::function<void()> work) = 0;

  // Ends the application with the exit code: the windows close, the
  // single-instance service is released, then the process ends. From any
  // thread; from a task it returns and the process ends shortly after.
  virtual void exit(int code) = 0;

  // Gives the single-instance service up before the application ends, so a
  // launcher started from now on is a first start (the self-update's restart).
  virtual void release_single_instance() = 0;

  // Takes the service back after a release whose restart failed, so a later
  // start still brings this window forward. Nothing when it was never held or
  // another launcher holds the name by now.
  virtual void reclaim_single_instance() = 0;
};

// The launcher's handlers, registered with the shell before it is built. Each
// is called on the main thread.
struct ShellHandlers {
  // True when the command name is one of the launcher's; the shell answers
  // any other name with its own error.
  std::function<bool(Shell&, CommandCall)> command;
  std::function<void(Shell&, ShellWindow&, WindowEvent&)> window_event;
  // Performed in the running launcher when another one is started; empty: no
  // single-instance service.
  std::function<void(Shell&, const SecondStart&)> second_instance;
  // The native folder picker and message boxes of the page.
  bool dialogs = false;
  // Called once the event loop has ended, whichever way the run ends (the
  // window closed, exit, a termination signal), just before the process
  // ends: the last chance to wipe what the launcher still holds.
  std::function<void()> at_exit;
};

}  // namespace valmorin
