#pragma once
// Processes as the system lists them: this test process's children, or any
// process by its command line.
#include <string>
#include <vector>

namespace valmorin::test {

// The process ids of this process's children that ended and were not reaped.
std::vector<int> zombie_children();

// The process ids of every process whose command line holds the text.
std::vector<int> processes_mentioning(const std::string& text);

}  // namespace valmorin::test
