#include "twins/twins_manager.h"

#include <utility>

namespace valmorin {

bool TwinsManager::is_client_running() const {
  std::lock_guard lock(state_mutex_);
  return client_ != nullptr;
}

bool TwinsManager::install_client(std::unique_ptr<TwinClient> client) {
  std::lock_guard lock(state_mutex_);
  if (closing_.load() || client_ != nullptr) return false;
  client_ = std::move(client);
  return true;
}

void TwinsManager::shutdown_client() {
  std::unique_ptr<TwinClient> taken;
  {
    std::lock_guard lock(state_mutex_);
    taken = std::move(client_);
  }
  if (taken) taken->shut_down();
}

}  // namespace valmorin
