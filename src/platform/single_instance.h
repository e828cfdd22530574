#pragma once
// One launcher per user: the first start holds a listening abstract Unix
// socket; a later start connects to it, hands its message over and ends. The
// kernel frees the name when the holder ends, however it ends. The holder
// never waits on a later start: a silent one cannot hold its event loop.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

// How a running launcher treats the later starts connected to it: each must
// send its whole message within `silence`, and at most `waiting` are kept at
// once (the oldest is dropped for a new one). The tests change them.
struct HandOverLimits {
  std::chrono::milliseconds silence = std::chrono::seconds(2);
  std::size_t waiting = 16;
};

class SingleInstanceService {
 public:
  // Readable while the service has something to do (a later start connecting
  // or sending, one that has been silent too long); -1 once released.
  int watch_fd() const { return poller_.get(); }

  // Does what is waiting without ever blocking: accepts the later starts that
  // connected, reads what they have sent so far, drops those silent too long,
  // and returns the messages sent whole (their starts may end: closing tells
  // them). A peer that is not this user (anyone may connect to an abstract
  // socket), or that sends too much, is dropped.
  std::vector<std::string> take_second_starts();

  // Frees the name now, before this process ends.
  void release();

  // Binds the name again after release(); fails with the system's text, such
  // as when another process holds it by now. Nothing to do while held.
  Result<void> reclaim(const std::string& name);

 private:
  friend struct SingleInstanceAccess;
  struct WaitingStart {
    UniqueFd peer;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
  };
  explicit SingleInstanceService(HandOverLimits limits) : limits_(limits) {}
  Result<void> serve(UniqueFd listener);
  void accept_waiting();
  void read_waiting(std::vector<std::string>& taken);
  void arm_timer();

  HandOverLimits limits_;
  UniqueFd listener_;
  UniqueFd timer_;   // fires when the first waiting start has been silent too long
  UniqueFd poller_;  // readable when the listener, a waiting start or the timer is
  std::vector<WaitingStart> waiting_;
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
Result<InstanceClaim> claim_single_instance(const std::string& name, std::string_view message,
                                            HandOverLimits limits = {});

}  // namespace valmorin::platform
