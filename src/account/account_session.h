#pragma once
// The site session: held in memory only, signed out at every start. The
// account client fills it in; until then no sign-in can happen.
#include <mutex>

namespace valmorin {

class AccountSession {
 public:
  bool is_signed_in() const {
    std::lock_guard lock(token_lock_);
    return signed_in_;
  }

 private:
  mutable std::mutex token_lock_;
  bool signed_in_ = false;
};

}  // namespace valmorin
