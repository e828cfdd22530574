#pragma once
// Processes as the system lists them: this test process's children, or any
// process by its command line.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace valmorin::test {

// The process ids of this process's children that ended and were not reaped.
std::vector<int> zombie_children();

// The process ids of every process whose command line holds the text.
std::vector<int> processes_mentioning(const std::string& text);

// The parent of a process, as the system lists it; -1 when it cannot be read.
int parent_of(int pid);

// Runs `work` on a thread of its own: whether it returned within `limit`.
// When it did not, `rescue` runs, which must let it return, and the thread is
// joined all the same, so a failing test ends.
bool returns_within(const std::function<void()>& work, std::chrono::milliseconds limit,
                    const std::function<void()>& rescue);

}  // namespace valmorin::test
