#pragma once
// What the updater learns about an installed file: its digest and its time.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "platform/files.h"

namespace valmorin {

// The file's SHA-256 as 64 lowercase hexadecimal digits, read in 1 MiB
// blocks; a failure gives the system's text.
Result<std::string> sha256_file(const std::filesystem::path& path);

// The same for a file already open, read from where it stands to its end.
Result<std::string> sha256_of(platform::ReadOnlyFile& file);

// Last modification in whole seconds since 1970, rounded down; 0 when the
// time cannot be read or lies before 1970.
std::uint64_t file_mtime_secs(const std::filesystem::path& path);

// The same rule for a time already read.
std::uint64_t mtime_secs(const platform::FileTime& time);

}  // namespace valmorin
