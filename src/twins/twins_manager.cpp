/*
 * Runs the twin client's lifecycle against the state shared by every copy of the manager. Each
 * call holds the state mutex only long enough to read or rewrite TwinsShared, and moves any held
 * ClientProcess out of it. The slow work (writing "shutdown", waiting, killing, releasing) happens
 * after the mutex is released. The generation counter ties a client's threads and close reports to
 * the install that started them. Each state change ends with emit_twins_state, which takes the
 * announcements mutex and then the state mutex, so a caller must hold neither.
 */
#include "twins/twins_manager.h"

#include <thread>
#include <utility>

#include "twins/client_command.h"
#include "twins/client_threads.h"

namespace valmorin {

void ClientThreadCount::started() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void ClientThreadCount::ended() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // Notified after the lock is dropped, so a woken waiter does not block again on a mutex still
  // held.
  changed_.notify_all();
}

bool ClientThreadCount::wait_until_none(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is checked first, so this returns true at once when nothing runs. It returns
  // false only if running_ is still above zero when the time-out passes.
  return changed_.wait_for(lock, timeout, [&] { return running_ == 0; });
}

TwinsManager::TwinsManager(TwinsTimings timings)
    : shared_(std::make_shared<Guarded>()),
      operations_(std::make_shared<FairLock>()),
      closing_(std::make_shared<std::atomic<bool>>(false)),
      updating_(std::make_shared<std::atomic<bool>>(false)),
      threads_(std::make_shared<ClientThreadCount>()),
      announcements_(std::make_shared<std::mutex>()),
      timings_(timings) {}

TwinsState snapshot_state(const TwinsManager& manager) {
  std::lock_guard lock(manager.guarded().mutex);
  const TwinsShared& shared = manager.guarded().shared;
  // A prewarmed client is hidden: install sets state.running, but the page sees the initial state,
  // with running false, until prewarm is cleared.
  return shared.prewarm ? initial_twins_state() : clone_twins_state(shared.state);
}

bool is_client_running(const TwinsManager& manager) {
  std::lock_guard lock(manager.guarded().mutex);
  // Reads the unmasked state, so a prewarmed client counts here even though snapshot_state hides
  // it.
  return manager.guarded().shared.state.running;
}

bool has_idle_prewarmed_client(const TwinsManager& manager) {
  std::lock_guard lock(manager.guarded().mutex);
  const TwinsShared& shared = manager.guarded().shared;
  return shared.prewarm && shared.client.has_value();
}

void emit_twins_state(const TwinsManager& manager, Shell& shell) {
  try {
    // Without it, a thread that took its snapshot first could send it last
    // and leave the page showing an older state.
    std::lock_guard order(manager.announcements());
    shell.emit("twins-state", serialize_twins_state(snapshot_state(manager)));
  } catch (...) {
    // The state itself has changed already; only the announcement is lost.
  }
}

FairLockGuard lock_twins_operations(const TwinsManager& manager) { return FairLockGuard(manager.operations()); }

namespace {

// Until the grace has passed, whether the client ended by itself.
bool ended_within(const platform::GroupedChild& process, const TwinsTimings& timings) {
  using Clock = std::chrono::steady_clock;
  // Polls every shutdown_poll until the grace has passed, then checks once more, so a client that
  // ended during the last sleep still counts as exited. With 2000 ms and 40 ms, that is about
  // fifty checks plus the final one. A has_ended with no value counts as not ended.
  const Clock::time_point written = Clock::now();
  for (;;) {
    if (Clock::now() - written >= timings.shutdown_grace) break;
    if (auto ended = process.has_ended(); ended && *ended) return true;
    std::this_thread::sleep_for(timings.shutdown_poll);
  }
  auto ended = process.has_ended();
  return ended && *ended;
}

}  // namespace

ClientEnd shutdown_client(const TwinsManager& manager, Shell& shell) {
  std::optional<ClientProcess> taken;
  {
    std::lock_guard lock(manager.guarded().mutex);
    TwinsShared& shared = manager.guarded().shared;
    // Any thread or close report of the client taken here now carries an older generation, so
    // mark_client_closed will not touch the state of whatever client comes next.
    ++shared.generation;
    shared.remembered.reset();
    shared.prewarm = false;
    shared.state = initial_twins_state();
    // Moving from an optional leaves it engaged with a moved-from value; the reset makes it empty.
    taken = std::move(shared.client);
    shared.client.reset();
  }
  ClientEnd end = ClientEnd::none;
  if (taken) {
    // A client that does not read gets its grace all the same, then the kill.
    (void)send_client_command(taken->input, ClientCommand("shutdown"), manager.timings().write_deadline);
    if (ended_within(taken->process, manager.timings())) {
      end = ClientEnd::exited;
    } else {
      (void)taken->process.terminate();
      end = ClientEnd::terminated;
    }
    taken.reset();
  }
  // Sent also when nothing was held, so each call gives the page exactly one event.
  emit_twins_state(manager, shell);
  return end;
}

void shutdown_client_async(const TwinsManager& manager, Shell& shell) {
  try {
    (void)shutdown_client(manager, shell);
  } catch (...) {
    // Dropped: the exit and the other callers go on whatever happened.
  }
}

void mark_client_closed(const TwinsManager& manager, Shell& shell, std::uint64_t generation) {
  std::optional<ClientProcess> taken;
  {
    std::lock_guard lock(manager.guarded().mutex);
    TwinsShared& shared = manager.guarded().shared;
    // A report from an earlier client, or one arriving after shutdown already took the client,
    // returns before any change or event.
    if (shared.generation != generation || !shared.client) return;
    taken = std::move(shared.client);
    shared.client.reset();
    // Killed when it has not ended or its end cannot be told.
    if (auto ended = taken->process.has_ended(); !ended || !*ended) (void)taken->process.terminate();
    shared.state.running = false;
    shared.state.ready = false;
    shared.prewarm = false;
    for (Session& session : shared.state.sessions) {
      if (session.phase != "closed") session.phase = "disconnected";
    }
  }
  // Released outside the mutex: reaping may take a moment.
  taken.reset();
  emit_twins_state(manager, shell);
}

Result<void> install_client(const TwinsManager& manager, Shell& shell, platform::StartedChild child,
                            ClientInstall install) {
  std::optional<ClientProcess> replaced;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(manager.guarded().mutex);
    TwinsShared& shared = manager.guarded().shared;
    // On refusal `child` is never moved from, so the refused client is released when the parameter
    // goes out of scope.
    if (shared.state.running || manager.is_closing()) return fail(std::string(CLIENT_ALREADY_OPEN_TEXT));
    // Pre-incremented, so the new client's generation differs from every earlier one, including
    // the value set by the last shutdown.
    generation = ++shared.generation;
    shared.state = initial_twins_state();
    shared.state.account_id = install.account_id;
    shared.state.running = true;
    shared.remembered = install.prewarm ? std::nullopt : std::move(install.remembered);
    shared.prewarm = install.prewarm;
    replaced = std::move(shared.client);
    shared.client = ClientProcess{std::move(child.process), std::move(child.input)};
  }
  replaced.reset();
  // The threads carry this generation, so their close reports can be matched against the current
  // client.
  start_client_threads(manager, shell, std::move(child.output), std::move(child.error), generation);
  emit_twins_state(manager, shell);
  return {};
}

}  // namespace valmorin
