#pragma once
// The environment and argument arrays of a program that a test starts.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valmorin::test {

// Variables set (a value) or removed (none) on top of this process's.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// This process's environment with the changes applied, as "NAME=value" texts.
std::vector<std::string> child_environment(const EnvironmentChanges& changes);

// The NULL-ended pointer array that exec takes; valid while the texts are.
std::vector<char*> exec_pointers(std::vector<std::string>& texts);

}  // namespace valmorin::test
