#pragma once
// The install state file: what the last update verified in the install folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/json_reader.h"
#include "common/result.h"

namespace valmorin {

inline constexpr char STATE_FILE_NAME[] = ".valmorin-state.json";

// Held by the run that updates the folder.
inline constexpr char UPDATE_LOCK_FILE_NAME[] = ".valmorin-update.lock";

// The most that the state file or the run journal is read of. A list of
// 60,000 files makes a state of about 10 MB; the list itself is refused past
// MAX_LISTING_BODY, the same bound.
inline constexpr std::size_t MAX_LAUNCHER_FILE_BYTES = 64 * 1024 * 1024;

// The content of a file the launcher keeps in the install folder, when it is
// a plain file of at most MAX_LAUNCHER_FILE_BYTES that no link leads to or
// from; none otherwise (missing, unreadable, a link, a named pipe, a device,
// too large): the player may have put anything at its name.
std::optional<std::string> read_launcher_file(const std::filesystem::path& install_dir, const char* name);

// True for the paths the launcher itself keeps in the install folder (the
// state file, the run journal, their temporary siblings, the lock file), which
// no list may name.
bool is_launcher_file(std::string_view list_path);

// One file known to match the list when it was verified.
// On disk: "s", "m", "h".
struct Known {
  std::uint64_t size = 0;   // in bytes
  std::uint64_t mtime = 0;  // modification time, whole seconds since 1970
  std::string digest;       // as the list writes it
};

struct State {
  std::string version;                           // empty when no update completed
  std::unordered_map<std::string, Known> files;  // by the list's "/"-separated path
};

// The state of the install folder; a missing or damaged file gives the empty
// State, never a part of one.
State load_install_state(const std::filesystem::path& install_dir);

// Writes the state through a ".part" sibling and a rename; a failure gives the
// system's text alone.
Result<void> save_install_state(const std::filesystem::path& install_dir, const State& state);

// The `files` object; a path given again replaces the earlier record.
Result<std::unordered_map<std::string, Known>> read_known_files(JsonCursor& cursor);

}  // namespace valmorin
