#pragma once
// The owner of the twin client. Only what the window's close handling needs
// exists so far: the closing flag, whether a client is held, and its shutdown.
#include <atomic>
#include <memory>
#include <mutex>

namespace valmorin {

// A held twin client, as the manager sees it.
class TwinClient {
 public:
  virtual ~TwinClient() = default;
  // Ends the client; may block for a while.
  virtual void shut_down() = 0;
};

class TwinsManager {
 public:
  // Sets the closing flag and returns the value it held before. Nothing sets
  // it back; no client may be started once it is set.
  bool mark_closing() { return closing_.exchange(true); }
  bool is_closing() const { return closing_.load(); }

  // True while a client is held, a prewarmed one included.
  bool is_client_running() const;

  // Holds a started client; refused (false) while closing or while one is held.
  bool install_client(std::unique_ptr<TwinClient> client);

  // Ends the held client, if any. Blocking; the state mutex is not held
  // while the client ends.
  void shutdown_client();

 private:
  mutable std::mutex state_mutex_;
  std::unique_ptr<TwinClient> client_;
  std::atomic<bool> closing_{false};
};

}  // namespace valmorin
