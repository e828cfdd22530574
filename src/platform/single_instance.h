#pragma once
// One launcher per user: the first start holds a listening abstract Unix
// socket; a later start connects to it, hands its message over and ends. The
// kernel frees the name when the holder ends, however it ends.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

class SingleInstanceService {
 public:
  // Readable while a later start waits to be taken; -1 once released.
  int watch_fd() const { return fd_.get(); }

  // Takes one waiting start and returns its message; none when nothing was
  // waiting, or when the peer is not this user (anyone may connect to an
  // abstract socket).
  std::optional<std::string> take_second_start();

  // Frees the name now, before this process ends.
  void release();

  // Binds the name again after release(); fails with the system's text, such
  // as when another process holds it by now. Nothing to do while held.
  Result<void> reclaim(const std::string& name);

 private:
  friend struct SingleInstanceAccess;
  explicit SingleInstanceService(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

struct InstanceClaim {
  // Held by a first start.
  std::optional<SingleInstanceService> service;
  // True for a later start whose message the running launcher took.
  bool handed_over = false;
};

// The service's name for this program and the current user.
std::string single_instance_name(std::string_view identifier);

// Binds the name, or hands the message to the process that holds it. When
// the name is held by another user's process, the result is neither: the
// launcher runs without the service rather than hand its start to a stranger.
Result<InstanceClaim> claim_single_instance(const std::string& name, std::string_view message);

}  // namespace valmorin::platform
