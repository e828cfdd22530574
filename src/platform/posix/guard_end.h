#pragma once
// The launcher's side of a guard's end: the guard is given a short bound to
// take its child's processes down and end once asked, then it is killed,
// whatever the child did to it (stopped it, traced it), so the launcher never
// waits on it without end.
#include <sys/types.h>

#include <chrono>

namespace valmorin::platform {

// How long a guard asked to end may take before it is killed.
inline constexpr std::chrono::milliseconds GUARD_END_BOUND{2000};
// How long, past that, the launcher may spend killing what is below a guard
// that is no first process of a namespace, before it kills the guard.
inline constexpr std::chrono::milliseconds HELD_GUARD_CLEARING_BOUND{1000};

// Waits until `guard`, the launcher's unreaped child that was asked to end,
// ends, and reaps it. One that has not ended within the bound is killed: in
// its own PID namespace, the kernel then kills every process inside; as a
// child subreaper alone, what is below it is killed first, or it would go
// free.
void end_guard(pid_t guard, bool namespaced);

}  // namespace valmorin::platform
