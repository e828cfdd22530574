#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "common/utf8_path.h"
#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

Error os_failure() { return fail(os_error_text(errno)); }

// Each read bit grants the matching execute bit: r-- becomes r-x.
Result<void> make_descriptor_runnable(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_failure();
  const mode_t execute = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
  if (::fchmod(fd, (st.st_mode & 07777) | execute) != 0) return os_failure();
  return {};
}

FileAttributes attributes_of(const struct stat& st) {
  FileAttributes attributes;
  attributes.regular = S_ISREG(st.st_mode);
  attributes.size = attributes.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  attributes.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                 static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  attributes.links = static_cast<std::uint64_t>(st.st_nlink);
  return attributes;
}

int open_retrying(int at, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(at, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A handle that only names the folder: enough to look names up in it, and it
// needs no permission to read the folder's listing.
constexpr int FOLDER_HANDLE_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  UniqueFd fd;
  do {
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  } while (!fd && errno == EINTR);
  if (!fd) return os_failure();
  return ReadOnlyFile(std::move(fd));
}

Result<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_.get(), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_failure();
  }
}

std::optional<FileAttributes> ReadOnlyFile::attributes() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
  return attributes_of(st);
}

namespace {

// Opens for reading; `flags` adds to the usual ones.
Result<UniqueFd> open_for_reading(const std::filesystem::path& path, int flags) {
  UniqueFd fd;
  do {
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
  } while (!fd && errno == EINTR);
  if (!fd) return os_failure();
  return fd;
}

// Reads the rest of an open file, or nothing (nullopt) when it holds more than
// `limit` bytes. Room is made for the size it claims now, so a large file is
// not copied through buffers of doubling size; it may still grow meanwhile
// (and some system files claim no size), so the reads stop one byte past the
// limit whatever the size said.
Result<std::optional<std::string>> read_descriptor_up_to(int fd, std::uint64_t size_now, std::uint64_t limit) {
  std::string bytes;
  if (size_now <= limit && size_now <= bytes.max_size()) bytes.reserve(static_cast<std::size_t>(size_now));
  char buffer[65536];
  for (;;) {
    const std::uint64_t allowed = limit - bytes.size();
    const std::size_t room = allowed >= sizeof buffer ? sizeof buffer : static_cast<std::size_t>(allowed) + 1;
    const ssize_t n = ::read(fd, buffer, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure();
    if (n == 0) return std::optional<std::string>(std::move(bytes));
    if (static_cast<std::uint64_t>(n) > allowed) return std::optional<std::string>();
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Result<std::string> read_file_up_to(const std::filesystem::path& path, std::uint64_t limit) {
  auto fd = open_for_reading(path, 0);
  if (!fd) return std::move(fd).take_error();
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return os_failure();
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  // Refused before anything is allocated when it is already too large.
  if (size > limit) return fail(os_error_text(EFBIG));
  auto bytes = read_descriptor_up_to(fd->get(), size, limit);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return fail(os_error_text(EFBIG));
  return std::move(**bytes);
}

namespace {

// The file open on `fd`, looked at through the descriptor, not the path again,
// so anything but a plain file is left unread; with `sole_name`, so is a file
// that has another name, which may be someone else's.
Result<SmallFile> read_small_open_file(int fd, std::size_t max_bytes, bool sole_name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_failure();
  SmallFile file;
  if (!S_ISREG(st.st_mode) || (sole_name && st.st_nlink != 1)) {
    file.found = SmallFile::Found::not_plain_file;
    return file;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes) {
    file.found = SmallFile::Found::too_large;
    return file;
  }
  auto bytes = read_descriptor_up_to(fd, size, max_bytes);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) {
    file.found = SmallFile::Found::too_large;
    return file;
  }
  file.bytes = std::move(**bytes);
  return file;
}

}  // namespace

Result<SmallFile> read_small_plain_file(const std::filesystem::path& path, std::size_t max_bytes) {
  // Not waiting on the open: a named pipe with no writer, a device.
  auto fd = open_for_reading(path, O_NONBLOCK);
  if (!fd) return std::move(fd).take_error();
  return read_small_open_file(fd->get(), max_bytes, false);
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  return read_file_up_to(path, std::numeric_limits<std::uint64_t>::max());
}

Result<WriteOnlyFile> WriteOnlyFile::create(const std::filesystem::path& path) {
  UniqueFd fd;
  do {
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  } while (!fd && errno == EINTR);
  if (!fd) return os_failure();
  return WriteOnlyFile(std::move(fd));
}

Result<WriteOnlyFile> WriteOnlyFile::create_new(const std::filesystem::path& path, unsigned mode) {
  UniqueFd fd(open_retrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode)));
  if (!fd) return os_failure();
  // The umask can only take rights away; say exactly what is meant anyway.
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
    const int error = errno;
    fd.reset();
    (void)::unlink(path.c_str());
    return fail(os_error_text(error));
  }
  return WriteOnlyFile(std::move(fd));
}

Result<void> WriteOnlyFile::write(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    written += static_cast<std::size_t>(n);
    written_since_rewind_ = true;
  }
  return {};
}

Result<void> WriteOnlyFile::rewind() {
  // The file was emptied when opened and is written in order from its start.
  if (!written_since_rewind_) return {};
  if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) return os_failure();
  written_since_rewind_ = false;
  return {};
}

Result<void> WriteOnlyFile::flush_to_disk() {
  if (::fsync(fd_.get()) != 0) return os_failure();
  return {};
}

void WriteOnlyFile::start_writing_to_disk() {
  // Only starts the write-back of the dirty pages; it waits for no disk.
  (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<void> WriteOnlyFile::make_runnable() { return make_descriptor_runnable(fd_.get()); }

Result<void> WriteOnlyFile::take_execute_permission_of(const std::filesystem::path& model) {
  struct stat model_stat;
  if (::stat(model.c_str(), &model_stat) != 0) return os_failure();
  struct stat own;
  if (::fstat(fd_.get(), &own) != 0) return os_failure();
  constexpr mode_t execute = S_IXUSR | S_IXGRP | S_IXOTH;
  // Set on the descriptor: through the path, a link put there meanwhile
  // would pass the mode on to whatever it points to.
  if (::fchmod(fd_.get(), (own.st_mode & 07777 & ~execute) | (model_stat.st_mode & execute)) != 0) {
    return os_failure();
  }
  return {};
}

Result<void> WriteOnlyFile::close() {
  if (const int error = fd_.close(); error != 0) return fail(os_error_text(error));
  return {};
}

Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = WriteOnlyFile::create(path);
  if (!file) return std::move(file).take_error();
  if (auto written = file->write(bytes); !written) return written;
  return file->close();
}

Result<Folder> Folder::open(const std::filesystem::path& path) {
  UniqueFd fd(open_retrying(AT_FDCWD, path.empty() ? "." : path.c_str(), FOLDER_HANDLE_FLAGS));
  if (!fd) return os_failure();
  return Folder(std::move(fd));
}

Result<Folder> Folder::descend(const std::filesystem::path& relative, bool make_missing) const {
  if (relative.is_absolute() || relative.has_root_path()) return fail(os_error_text(EINVAL));
  UniqueFd current;
  for (const std::filesystem::path& name : relative) {
    if (name.empty() || name == ".") continue;
    if (name == "..") return fail(os_error_text(EINVAL));
    const int at = current ? current.get() : fd_.get();
    // O_NOFOLLOW with O_DIRECTORY: a link fails as "not a folder", like a file.
    UniqueFd next(open_retrying(at, name.c_str(), FOLDER_HANDLE_FLAGS | O_NOFOLLOW));
    if (!next && errno == ENOENT && make_missing) {
      // Another thread may make it meanwhile: that one is as good.
      if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return os_failure();
      next.reset(open_retrying(at, name.c_str(), FOLDER_HANDLE_FLAGS | O_NOFOLLOW));
    }
    if (!next) return os_failure();
    current = std::move(next);
  }
  if (!current) current.reset(open_retrying(fd_.get(), ".", FOLDER_HANDLE_FLAGS));
  if (!current) return os_failure();
  return Folder(std::move(current));
}

std::optional<FileAttributes> Folder::attributes(const std::filesystem::path& name) const {
  struct stat st;
  if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return attributes_of(st);
}

Result<ReadOnlyFile> Folder::open_for_reading(const std::filesystem::path& name) const {
  // O_NONBLOCK: a named pipe put at the name cannot hold the open; it changes
  // nothing for a plain file.
  UniqueFd fd(open_retrying(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return os_failure();
  return ReadOnlyFile(std::move(fd));
}

Result<SmallFile> Folder::read_small_plain_file(const std::filesystem::path& name, std::size_t max_bytes) const {
  UniqueFd fd(open_retrying(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd && errno == ELOOP) {
    SmallFile link;
    link.found = SmallFile::Found::not_plain_file;
    return link;
  }
  if (!fd) return os_failure();
  return read_small_open_file(fd.get(), max_bytes, true);
}

Result<WriteOnlyFile> Folder::create_afresh(const std::filesystem::path& name) const {
  // Truncating what has the name would write through a link there; a new
  // file can only be made where nothing is.
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0 && errno != ENOENT) return os_failure();
  UniqueFd fd(open_retrying(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return os_failure();
  return WriteOnlyFile(std::move(fd));
}

Result<void> Folder::remove_file(const std::filesystem::path& name) const {
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0) return os_failure();
  return {};
}

Result<bool> Folder::remove_file_if_held(const std::filesystem::path& name, const ReadOnlyFile& opened) const {
  struct stat held, named;
  if (::fstat(opened.fd_.get(), &held) != 0) return os_failure();
  if (::fstatat(fd_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return os_failure();
  }
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return false;
  if (::unlinkat(fd_.get(), name.c_str(), 0) != 0) return os_failure();
  return true;
}

Result<void> Folder::rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) const {
  if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0) return os_failure();
  return {};
}

Result<void> Folder::make_runnable(const std::filesystem::path& name) const {
  UniqueFd fd(open_retrying(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return os_failure();
  return make_descriptor_runnable(fd.get());
}

Result<void> Folder::flush_to_disk() const {
  // The handle only names the folder; a flush needs it opened.
  UniqueFd fd(open_retrying(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return os_failure();
  return {};
}

Result<std::vector<std::string>> Folder::names_ending_with(std::string_view suffix) const {
  // The handle only names the folder; its listing needs it opened.
  UniqueFd fd(open_retrying(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return os_failure();
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd.get()), &::closedir);
  if (!listing) return os_failure();
  (void)fd.release();  // closed with the listing
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const struct dirent* item = ::readdir(listing.get());
    if (item == nullptr) break;
    const std::string_view name = item->d_name;
    if (name.size() > suffix.size() && name.ends_with(suffix)) names.emplace_back(name);
  }
  if (errno != 0) return os_failure();
  return names;
}

Result<const Folder*> ParentFolders::of(const std::filesystem::path& relative, bool make_missing) {
  const std::filesystem::path parent = relative.parent_path();
  if (parent.empty()) return &root_;
  if (last_ && parent == last_path_) return &*last_;
  last_.reset();
  auto reached = root_.descend(parent, make_missing);
  if (!reached) return std::move(reached).take_error();
  last_.emplace(std::move(*reached));
  last_path_ = parent;
  return &*last_;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return path / path_from_utf8(suffix);
  std::filesystem::path sibling = path;
  sibling += path_from_utf8(suffix);
  return sibling;
}

Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto part = with_suffix(target, ".part");
  auto folder = Folder::open(part.parent_path());
  if (!folder) return std::move(folder).take_error();
  const auto part_name = part.filename();
  auto file = folder->create_afresh(part_name);
  if (!file) return std::move(file).take_error();
  Result<void> replaced = file->write(bytes);
  if (replaced) replaced = file->flush_to_disk();
  if (replaced) replaced = file->close();
  if (replaced) replaced = folder->rename_replacing(part_name, target.filename());
  if (!replaced) {
    (void)folder->remove_file(part_name);
    return replaced;
  }
  // The rename itself is on the disk only once its folder is.
  return folder->flush_to_disk();
}

Result<void> flush_file_system(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::syncfs(fd.get()) != 0) return os_failure();
  return {};
}

Result<void> remove_file(const std::filesystem::path& path) {
  // unlink refuses folders, unlike remove.
  if (::unlink(path.c_str()) != 0) return os_failure();
  return {};
}

Result<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_failure();
  return {};
}

std::optional<FileTime> modification_time(const std::filesystem::path& path) {
  auto attributes = file_attributes(path);
  if (!attributes) return std::nullopt;
  return attributes->modified;
}

std::optional<FileAttributes> file_attributes(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return attributes_of(st);
}

}  // namespace valmorin::platform
