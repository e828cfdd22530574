#pragma once
// The single owner of the twin client and of the twin state the page sees.
// Copies share the same three parts (the state behind its mutex, the
// operation lock, the closing flag), so tasks and the client's threads each
// keep one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/secret_buffer.h"
#include "platform/grouped_child.h"
#include "shell/shell.h"
#include "twins/operation_lock.h"
#include "twins/twins_state.h"

namespace valmorin {

// The durations of the manager and its client's threads; tests shorten them.
struct TwinsTimings {
  std::chrono::milliseconds write_deadline{2000};  // one command line
  std::chrono::milliseconds shutdown_grace{2000};  // after "shutdown", before the kill
  std::chrono::milliseconds shutdown_poll{40};
  std::chrono::milliseconds exit_watch_interval{200};
  std::chrono::milliseconds connect_timeout{15000};  // a started client's ready report
  std::chrono::milliseconds ready_poll{100};
};

// The login of the running client, kept for the twin commands.
struct RememberedLogin {
  std::string login;
  SecretBuffer password;  // wiped when replaced or released
  std::uint64_t login_account_id = 0;
};

// The held client. Releasing it closes its input, then kills the client and
// everything it started.
struct ClientProcess {
  platform::GroupedChild process;
  platform::PipeWriter input;
};

// What the state mutex guards.
struct TwinsShared {
  TwinsState state = initial_twins_state();
  std::optional<ClientProcess> client;
  std::optional<RememberedLogin> remembered;
  // Increased at each install and each shutdown: a thread or a close report
  // carrying another value belongs to an earlier client.
  std::uint64_t generation = 0;
  // Increased before every session action, never reset; echoed in "ack".
  std::uint64_t request_id = 0;
  // A client started hidden ahead of a Play and not yet woken.
  bool prewarm = false;
};

// Counts the client threads still running, so a test can wait for them to
// end before what they use goes away. Nothing in the launcher waits on it.
class ClientThreadCount {
 public:
  void started();
  void ended();
  // False when some still run after the time-out.
  bool wait_until_none(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
};

class TwinsManager {
 public:
  explicit TwinsManager(TwinsTimings timings = {});

  struct Guarded {
    std::mutex mutex;
    TwinsShared shared;
  };

  // Sets the closing flag and returns the value it held before. Nothing sets
  // it back; no client may be installed once it is set.
  bool mark_closing() { return closing_->exchange(true); }
  bool is_closing() const { return closing_->load(); }

  // Set while the game files are being replaced; no client may start then,
  // or it could run files half written. Set under the operation lock, so no
  // start is under way when it is set.
  void set_game_update_running(bool running) { updating_->store(running); }
  bool is_game_update_running() const { return updating_->load(); }

  Guarded& guarded() const { return *shared_; }
  const std::shared_ptr<FairLock>& operations() const { return operations_; }
  const TwinsTimings& timings() const { return timings_; }
  ClientThreadCount& threads() const { return *threads_; }
  // Held from a snapshot until it is sent, so the page gets the snapshots in
  // the order they were taken. Never taken under the state mutex.
  std::mutex& announcements() const { return *announcements_; }

 private:
  std::shared_ptr<Guarded> shared_;
  std::shared_ptr<FairLock> operations_;
  std::shared_ptr<std::atomic<bool>> closing_;
  std::shared_ptr<std::atomic<bool>> updating_;
  std::shared_ptr<ClientThreadCount> threads_;
  std::shared_ptr<std::mutex> announcements_;
  TwinsTimings timings_;
};

// The state the page is to see: the initial state while a prewarmed client
// is held, otherwise a copy of the state.
TwinsState snapshot_state(const TwinsManager& manager);
// True while a client is held, a prewarmed one included.
bool is_client_running(const TwinsManager& manager);
bool has_idle_prewarmed_client(const TwinsManager& manager);

// Sends "twins-state" with the snapshot. Takes the state mutex itself, so its
// callers must have released it.
void emit_twins_state(const TwinsManager& manager, Shell& shell);

// Holds the operation lock until the guard is released; waiters are served
// in the order in which they asked.
FairLockGuard lock_twins_operations(const TwinsManager& manager);

// How a shutdown found the client.
enum class ClientEnd {
  none,        // no client was held
  exited,      // it ended by itself after "shutdown"
  terminated,  // it was killed
};

// Writes "shutdown", waits up to the grace for the client to end, kills it
// (and what it started) otherwise, and resets the state; one "twins-state"
// event, also when nothing was held. Blocking, never fails.
ClientEnd shutdown_client(const TwinsManager& manager, Shell& shell);
// The same from a task; a task already runs on a thread of its own, where
// the wait may block.
void shutdown_client_async(const TwinsManager& manager, Shell& shell);

// The client of that generation has ended: the state shows it ended (sessions
// not "closed" become "disconnected") and the page is told. A stale
// generation, or no client held, changes nothing and sends nothing.
void mark_client_closed(const TwinsManager& manager, Shell& shell, std::uint64_t generation);

inline constexpr std::string_view CLIENT_ALREADY_OPEN_TEXT =
    "Un client Rizodud est déjà ouvert ou le launcher se ferme.";

// How a started client is installed.
struct ClientInstall {
  std::uint64_t account_id = 0;
  bool prewarm = false;
  std::optional<RememberedLogin> remembered;  // none for a prewarmed client
};

// Makes a started client the current one and starts its three threads, then
// tells the page. Refused with CLIENT_ALREADY_OPEN_TEXT while a client is
// held or the launcher closes; the refused client is released (killed).
Result<void> install_client(const TwinsManager& manager, Shell& shell, platform::StartedChild child,
                            ClientInstall install);

}  // namespace valmorin
