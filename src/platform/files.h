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
#include <vector>

#include "common/result.h"
#include "platform/posix/unique_fd.h"

namespace valmorin::platform {

struct FileTime {
  std::int64_t seconds = 0;      // whole seconds since 1970-01-01 UTC, rounded down
  std::uint32_t nanoseconds = 0; // 0..999999999, added to `seconds`
};

// The last-modification time, following links; none when it cannot be read.
std::optional<FileTime> modification_time(const std::filesystem::path& path);

// What one look at a file tells.
struct FileAttributes {
  bool regular = false;     // a plain file, not a folder or a device
  std::uint64_t size = 0;   // in bytes; meaningful for a plain file
  FileTime modified;
  std::uint64_t links = 1;  // the names the file has (hard links)
};

// What read_small_plain_file found.
struct SmallFile {
  enum class Found { read, not_plain_file, too_large };
  Found found = Found::read;
  std::string bytes;  // the whole file, when read
};

// A file opened for reading only; other programs may read, write and delete
// it meanwhile. Closed when destroyed.
class ReadOnlyFile {
 public:
  static Result<ReadOnlyFile> open(const std::filesystem::path& path);
  // Reads up to `size` bytes; 0 means the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t size);
  // What one look at the file open here tells, whatever has its name now;
  // none when it cannot be read.
  std::optional<FileAttributes> attributes() const;

 private:
  friend class Folder;
  explicit ReadOnlyFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// A file opened for writing only, created or emptied when opened. Closed when
// destroyed; close() reports what the system only tells at closing.
class WriteOnlyFile {
 public:
  static Result<WriteOnlyFile> create(const std::filesystem::path& path);
  // A new file with exactly the permission bits `mode` (0600: its owner's
  // only); fails when anything, a link included, has the name.
  static Result<WriteOnlyFile> create_new(const std::filesystem::path& path, unsigned mode);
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
  // Lets whoever may read the file also run it (r-- becomes r-x), as the
  // game client installed by the launcher must be runnable.
  Result<void> make_runnable();
  // Gives the file the execute bits that `model` has (owner, group, others),
  // so a new copy of a program runs like the one it replaces.
  Result<void> take_execute_permission_of(const std::filesystem::path& model);
  Result<void> close();

 private:
  friend class Folder;
  explicit WriteOnlyFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  bool written_since_rewind_ = false;
};

// A folder held open. Names inside it are looked up one at a time and never
// through a link, so that a link planted in it (to a folder or a file
// elsewhere) cannot lead a write, a rename or a removal outside it. Closed
// when destroyed; one folder may serve several threads at once.
class Folder {
 public:
  // The folder that `path` names ("" : the working folder); links on `path`
  // itself are followed, as a folder the player chose may lie behind one.
  static Result<Folder> open(const std::filesystem::path& path);

  // The folder at `relative` ("a/b") under this one, reached one name at a
  // time: a link, or anything else that is not a folder, on the way fails
  // with the system's text for "not a folder" (as a file in the way does).
  // With `make_missing`, missing folders are made; otherwise a missing one
  // fails. ".." and absolute paths are refused.
  Result<Folder> descend(const std::filesystem::path& relative, bool make_missing) const;

  // The members below take one name in this folder and never follow a link
  // standing at it.

  // What one look tells; a link is neither a plain file nor a folder. None
  // when nothing has the name or it cannot be read.
  std::optional<FileAttributes> attributes(const std::filesystem::path& name) const;
  // A link at the name is refused; a named pipe there is not waited on.
  Result<ReadOnlyFile> open_for_reading(const std::filesystem::path& name) const;
  // ::read_small_plain_file for a file that only this folder names: a link
  // at the name, or a file with another name (a hard link, which may be
  // someone else's file), is found as not a plain file and left unread.
  Result<SmallFile> read_small_plain_file(const std::filesystem::path& name, std::size_t max_bytes) const;
  // A new empty file in place of the file or link that had the name (a
  // folder stays, and fails): nothing an earlier one pointed to is opened.
  Result<WriteOnlyFile> create_afresh(const std::filesystem::path& name) const;
  // Deletes a file or a link; a folder is never removed.
  Result<void> remove_file(const std::filesystem::path& name) const;
  // Deletes the name only while it still names the file `opened` holds, not
  // a file or a link put there since: false, and nothing deleted, otherwise.
  // The system cannot delete a name on condition, so a file put there
  // between that look and the deletion is still deleted with the name.
  Result<bool> remove_file_if_held(const std::filesystem::path& name, const ReadOnlyFile& opened) const;
  // Renames within this folder, replacing the file or the link (not what it
  // points to) that `to` names.
  Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) const;
  // WriteOnlyFile::make_runnable for the plain file at the name.
  Result<void> make_runnable(const std::filesystem::path& name) const;
  // Waits until the folder's entries (a rename in it) are on the disk.
  Result<void> flush_to_disk() const;
  // The names in the folder made of something followed by `suffix`, in no
  // order: one read of the listing, where looking each name up would cost a
  // call per name.
  Result<std::vector<std::string>> names_ending_with(std::string_view suffix) const;

 private:
  explicit Folder(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The folders that hold a run of paths under one folder, reached through
// Folder::descend. Paths of a file list come folder by folder, so the last
// folder reached is kept and the next path in it costs no walk. For one
// thread; the root must outlive it.
class ParentFolders {
 public:
  explicit ParentFolders(const Folder& root) : root_(root) {}

  // The folder holding the last component of `relative` (the root for a
  // bare name), made with its missing parents when asked. Valid until the
  // next call.
  Result<const Folder*> of(const std::filesystem::path& relative, bool make_missing);

 private:
  const Folder& root_;
  std::filesystem::path last_path_;
  std::optional<Folder> last_;
};

// Reads a whole file; fails with the system's text.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Reads a plain file whole when it holds at most `max_bytes`, without ever
// waiting on a peer: it is opened without blocking (a named pipe with no
// writer, a device), and the file opened, not the path again, is looked at,
// so anything but a plain file is left unread. Fails with the system's text
// (missing, unreadable).
Result<SmallFile> read_small_plain_file(const std::filesystem::path& path, std::size_t max_bytes);

// Reads a whole file of at most `limit` bytes; a larger one is refused with
// the system's text for a file too large, before its size is allocated or
// read, also when it grows while it is read.
Result<std::string> read_file_up_to(const std::filesystem::path& path, std::uint64_t limit);

// Creates the file or replaces its content, following a link at the path:
// only for a file the user named (a command-line outcome file). Files of the
// launcher's folders are made afresh instead (replace_file_atomically,
// Folder::create_afresh), as the player may have put a link at their names.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// The sibling whose name is the path's last component with `suffix` appended
// ("launcher.exe" + ".old" -> "launcher.exe.old" in the same folder); the
// suffix alone when the path names no file ("", "/", "dir/", "..").
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Replaces the file's content so that a reader, or the file after a crash or
// a power loss, holds the old content or the new, never a part: the bytes go
// to the ".part" sibling, made afresh (an old one, or a link, is removed
// first, never written through), which is flushed, renamed over the target,
// and the folder flushed. On failure the sibling is removed; the system's
// text alone.
Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Waits until everything written so far to the file system that holds the
// folder is on the disk: one flush for any number of files. The system's text
// alone on failure.
Result<void> flush_file_system(const std::filesystem::path& folder);

// Deletes a file or a link; a folder is never removed, even an empty one.
Result<void> remove_file(const std::filesystem::path& path);

// Renames `from` to `to`, replacing a file that `to` names.
Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The attributes in one system call, following links; none when they cannot
// be read (missing, unreachable). For scans of many files, where three separate looks cost three
// calls.
std::optional<FileAttributes> file_attributes(const std::filesystem::path& path);

}  // namespace valmorin::platform
