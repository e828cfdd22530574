#pragma once
// One update run of the install folder against the signed file list.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "update/download_url.h"
#include "update/update_addresses.h"
#include "update/update_progress.h"
#include "platform/files.h"

namespace valmorin {

// The result of a run that replaced the launcher's own executable.
inline constexpr std::string_view RESTART_RESULT = "__restart__";

// Where a run waits; tests pass their own.
struct UpdateSeams {
  PauseFunction pause = sleep_pause;  // between download attempts
  ProgressClock clock = steady_now;   // the spacing of progress records
  // The slowest a game file's transfer may run before its attempt ends.
  MinimumRate content_minimum_rate = CONTENT_MINIMUM_RATE;
  // Puts the data of the files written so far in the folder on the disk.
  std::function<Result<void>(const std::filesystem::path&)> flush_to_disk = platform::flush_file_system;
};

// What a run works on.
struct UpdateLocations {
  std::filesystem::path install_dir;
  std::string base_url;  // the update service, without a trailing "/"
  // The launcher's own executable; none: the run never replaces it.
  std::optional<std::filesystem::path> own_executable;
};

// Fetches and verifies the file list, lets the launcher replace itself when
// the list names a newer one ("__restart__"), checks the installed files,
// downloads what is missing or changed (at most twelve at once), removes the
// files the list no longer names and writes the install state. The result is
// the list's version, "__restart__", or one error text for the player.
// Runs in the process are serialised: a second waits for the first.
Result<std::string> run_update(const UpdateLocations& where, const ProgressSink& sink, const UpdateSeams& seams = {});

}  // namespace valmorin
