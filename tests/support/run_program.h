#pragma once
// Runs a built program as a child process and waits for it.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valmorin::test {

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not end normally
  std::string output;  // its standard output
  std::string errors;  // its standard error, when captured
};

struct ProgramOptions {
  // Variables set (a value) or removed (none) on top of this process's.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment = {};
  // Empty: this process's working folder.
  std::filesystem::path working_folder = {};
  // Its standard error into ProgramRun::errors rather than this process's.
  bool capture_errors = false;
};

ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace valmorin::test
