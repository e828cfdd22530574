#pragma once
// File services the core needs beyond std::filesystem: errors carry the
// system's text, and file times come with their full precision.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

// A file opened for reading only; other programs may read, write and delete
// it meanwhile. Closed when destroyed.
class ReadOnlyFile {
 public:
  static Result<ReadOnlyFile> open(const std::filesystem::path& path);
  // Reads up to `size` bytes; 0 means the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // The size of a plain file as it is now (it may change meanwhile); none for
  // anything else or when it cannot be read.
  std::optional<std::uint64_t> size_now() const;

 private:
  explicit ReadOnlyFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// A file opened for writing only, created or emptied when opened. Closed when
// destroyed; close() reports what the system only tells at closing.
class WriteOnlyFile {
 public:
  static Result<WriteOnlyFile> create(const std::filesystem::path& path);
  // Writes all the bytes after those written before.
  Result<void> write(std::string_view bytes);
  // Empties the file; the next write starts at its beginning.
  Result<void> rewind();
  // Waits until the bytes written are on the disk.
  Result<void> flush_to_disk();
  // Asks the system to start writing the bytes written so far to the disk
  // and returns at once, so a later flush has less to wait for. Nothing is
  // promised, nor reported: the flush still decides.
  void start_writing_to_disk();
  Result<void> close();

 private:
  explicit WriteOnlyFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  bool written_since_rewind_ = false;
};

// Reads a whole file; fails with the system's text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Reads a whole file of at most `limit` bytes; a larger one is refused with
// the system's text for a file too large, before its size is allocated or
// read, also when it grows while it is read.
Result<std::string> read_file_up_to(const std::filesystem::path& path, std::uint64_t limit);

// Creates the file or replaces its content.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Creates the file or replaces its content, and waits until the bytes are on
// the disk.
Result<void> write_whole_file_flushed(const std::filesystem::path& path, std::string_view bytes);

// The sibling whose name is the path's last component with `suffix` appended
// ("launcher.exe" + ".old" -> "launcher.exe.old" in the same folder); the
// suffix alone when the path names no file ("", "/", "dir/", "..").
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Replaces the file's content so that a reader, or the file after a crash or
// a power loss, holds the old content or the new, never a part: the bytes go
// to the ".part" sibling, which is flushed, renamed over the target, and the
// folder flushed. On failure the sibling is removed; the system's text alone.
Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Waits until everything written so far to the file system that holds the
// folder is on the disk: one flush for any number of files. The system's text
// alone on failure.
Result<void> flush_file_system(const std::filesystem::path& folder);

// Deletes a file or a link; a folder is never removed, even an empty one.
Result<void> remove_file(const std::filesystem::path& path);

// Renames `from` to `to`, replacing a file that `to` names.
Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

struct FileTime {
  std::int64_t seconds = 0;      // whole seconds since 1970-01-01 UTC, rounded down
  std::uint32_t nanoseconds = 0; // 0..999999999, added to `seconds`
};

// The last-modification time, following links; none when it cannot be read.
std::optional<FileTime> modification_time(const std::filesystem::path& path);

// What one look at a file tells, following links.
struct FileAttributes {
  bool regular = false;     // a plain file, not a folder or a device
  std::uint64_t size = 0;   // in bytes; meaningful for a plain file
  FileTime modified;
};

// The attributes in one system call; none when they cannot be read (missing,
// unreachable). For scans of many files, where three separate looks cost three
// calls.
std::optional<FileAttributes> file_attributes(const std::filesystem::path& path);

}  // namespace valmorin::platform
