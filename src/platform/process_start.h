#pragma once
// Starting a program that the launcher does not wait for.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace valmorin::platform {

struct ProcessStart {
  // argv[0] is the program; the arguments reach it exactly, no shell between.
  std::vector<std::string> argv;
  // Look argv[0] up in PATH; otherwise it is a path, a relative one taken
  // from the launcher's working folder.
  bool search_path = false;
  // Where the child runs; the launcher's own folder when absent.
  std::optional<std::filesystem::path> working_folder;
  // A session of its own, so the child outlives the launcher.
  bool new_session = false;
};

// Starts the program with the launcher's environment and standard streams,
// the default signal dispositions and no blocked signals. Nothing of it is
// kept: a thread reaps it when it ends, so none is left a zombie. Fails with
// the system's text when it cannot be started.
Result<void> start_process(const ProcessStart& start);

}  // namespace valmorin::platform
