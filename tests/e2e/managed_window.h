#pragma once
// The real window under a compositing window manager, as on a player's
// desktop: xfwm4 on its own session bus for each suite of this fixture.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "e2e/compositor_check.h"
#include "e2e/real_window.h"

namespace valmorin::e2e {

inline constexpr std::string_view WM_PID = "wm-pid ";

class ManagedWindow : public RealWindow {
 protected:
  // One compositing window manager for the suite, on its own session bus (its
  // settings live there); it draws nothing over the launcher's window.
  static void SetUpTestSuite() {
    auto manager = ChildProcess::start(
        {"/bin/sh", "-c", "exec dbus-run-session -- sh -c 'echo wm-pid $$; exec xfwm4 --compositor=on' 2>/dev/null"},
        {{"NO_AT_BRIDGE", "1"}});
    ASSERT_TRUE(manager) << "dbus-run-session or xfwm4 is missing (scripts/setup.sh installs them)";
    manager_.emplace(std::move(*manager));
    const auto line = manager_->wait_for_line(WM_PID, 20s);
    ASSERT_TRUE(line) << "the window manager did not start: " << manager_->output();
    manager_pid_ = std::stoi(line->substr(WM_PID.size()));
    for (int i = 0; i < 100; ++i) {
      auto check = ChildProcess::start({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      if (check && check->wait_for_exit(5s) == 0 && check->output().find("window id") != std::string::npos) break;
      std::this_thread::sleep_for(100ms);
    }
    // Taking the screen comes before compositing: a window mapped in between
    // gets the uncomposited margin, and the sizes and shadow then differ.
    for (int i = 0; i < 100; ++i) {
      if (compositor_running()) return;
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "the window manager never composited the screen";
  }

  static void TearDownTestSuite() {
    if (manager_pid_ > 0) ::kill(manager_pid_, SIGTERM);
    if (manager_) manager_->wait_for_exit(10s);
    manager_.reset();
    manager_pid_ = 0;
  }

  static inline std::optional<ChildProcess> manager_;
  static inline int manager_pid_ = 0;
};

}  // namespace valmorin::e2e
