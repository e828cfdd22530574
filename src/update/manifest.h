#pragma once
// The signed file list: manifest.json's records and their reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.h"
#include "common/result.h"

namespace valmorin {

inline constexpr std::uint32_t MANIFEST_FORMAT = 1;

// One game file of a release.
// On the wire: "p", "s", "h", "seed".
struct Entry {
  std::string path;        // "/"-separated, relative to the install folder
  std::uint64_t size = 0;  // of the unpacked content
  std::string digest;      // SHA-256 of the content, lowercase hexadecimal
  bool seed = false;       // installed only when missing
};

// The launcher executable of a release.
// On the wire: "version", "s", "h".
struct LauncherInfo {
  std::string version;
  std::uint64_t size = 0;
  std::string digest;
};

struct Manifest {
  std::uint32_t format = 0;
  std::string version;
  std::vector<Entry> files;
  std::optional<LauncherInfo> launcher;
};

// The whole of manifest.json, or the reader's fault text.
Result<Manifest> read_manifest(std::string_view bytes);

// The `files` array, entries in list order.
Result<std::vector<Entry>> read_manifest_entries(JsonCursor& cursor);
// The `launcher` value: null gives none.
Result<std::optional<LauncherInfo>> read_launcher_info(JsonCursor& cursor);

// A complete copy, for work handed to another thread.
Manifest clone_manifest(const Manifest& manifest);

}  // namespace valmorin
