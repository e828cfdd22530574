#pragma once
#include <filesystem>
#include <optional>
// The shell on GTK 3 and WebKitGTK: one undecorated window showing the
// built-in page from the "valmorin://app/" origin. This header has no GTK in
// it, so the entry point needs none.
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "config/app_context.h"
#include "shell/shell.h"

namespace valmorin {

class GtkShell;

class GtkShellBuilder {
 public:
  // A builder with the shell's defaults: no handlers, no dialogs.
  GtkShellBuilder() = default;

  GtkShellBuilder& single_instance(std::function<void(Shell&, const SecondStart&)> on_second_start);
  GtkShellBuilder& dialogs();
  GtkShellBuilder& window_events(std::function<void(Shell&, ShellWindow&, WindowEvent&)> handler);
  GtkShellBuilder& commands(std::function<bool(Shell&, CommandCall)> handler);
  GtkShellBuilder& at_exit(std::function<void()> handler);
  // The per-user local application-data folder, where the page's storage is
  // kept; none: the window cannot open.
  GtkShellBuilder& local_data_folder(std::optional<std::filesystem::path> folder);

  // The single-instance service decides first: a later start hands its
  // command line over to the running launcher and gets none. A first start
  // gets the application with its main window created from the context.
  Result<std::unique_ptr<GtkShell>> build(const AppContext& context, const std::vector<std::string>& args);

 private:
  ShellHandlers handlers_;
  std::optional<std::filesystem::path> local_data_folder_;
};

class GtkShell final : public Shell {
 public:
  struct Impl;
  explicit GtkShell(std::unique_ptr<Impl> impl);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  std::shared_ptr<ShellWindow> window(std::string_view label) override;
  void emit(std::string_view event, std::string payload_json) override;
  void spawn_task(std::function<void()> work) override;
  void run_on_main_thread(std::function<void()> work) override;
  void exit(int code) override;
  void release_single_instance() override;
  void reclaim_single_instance() override;

  // Runs the window event loop until the application ends, then ends the
  // process with the application's exit code. SIGTERM, SIGINT and SIGHUP end
  // the application too (exit code 128 plus the signal's number), through
  // the loop, so the at-exit handler runs.
  [[noreturn]] void run();

 private:
  friend class GtkShellBuilder;
  std::unique_ptr<Impl> impl_;
};

}  // namespace valmorin
