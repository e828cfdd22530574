#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "common/utf8_path.h"
#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

Error os_failure() { return fail(os_error_text(errno)); }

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

std::optional<std::uint64_t> ReadOnlyFile::size_now() const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::string> read_file_up_to(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return std::move(file).take_error();
  std::string bytes;
  // Refused before anything is allocated when it is already too large; room
  // for the size it has now, so a large file is not copied through buffers of
  // doubling size. It may still grow meanwhile: the reads stop one byte past
  // the limit whatever the size said.
  if (const auto size = file->size_now()) {
    if (*size > limit) return fail(os_error_text(EFBIG));
    if (*size <= bytes.max_size()) bytes.reserve(static_cast<std::size_t>(*size));
  }
  char buffer[65536];
  for (;;) {
    const std::uint64_t allowed = limit - bytes.size();
    const std::size_t room = allowed >= sizeof buffer ? sizeof buffer : static_cast<std::size_t>(allowed) + 1;
    auto n = file->read(buffer, room);
    if (!n) return std::move(n).take_error();
    if (*n == 0) return bytes;
    if (*n > allowed) return fail(os_error_text(EFBIG));
    bytes.append(buffer, *n);
  }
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

Result<void> write_whole_file_flushed(const std::filesystem::path& path, std::string_view bytes) {
  auto file = WriteOnlyFile::create(path);
  if (!file) return std::move(file).take_error();
  if (auto written = file->write(bytes); !written) return written;
  if (auto flushed = file->flush_to_disk(); !flushed) return flushed;
  return file->close();
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return path / path_from_utf8(suffix);
  std::filesystem::path sibling = path;
  sibling += path_from_utf8(suffix);
  return sibling;
}

namespace {

// The rename itself is on the disk only once its folder is.
Result<void> flush_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return os_failure();
  return {};
}

}  // namespace

Result<void> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto part = with_suffix(target, ".part");
  Result<void> replaced = write_whole_file_flushed(part, bytes);
  if (replaced) replaced = rename_replacing(part, target);
  if (!replaced) {
    (void)remove_file(part);
    return replaced;
  }
  return flush_folder(target.parent_path());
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
  FileAttributes attributes;
  attributes.regular = S_ISREG(st.st_mode);
  attributes.size = attributes.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  attributes.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                 static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  return attributes;
}

}  // namespace valmorin::platform
