#pragma once
// The children of this test process as the system lists them.
#include <vector>

namespace valmorin::test {

// The process ids of this process's children that ended and were not reaped.
std::vector<int> zombie_children();

}  // namespace valmorin::test
