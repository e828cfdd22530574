#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

Error os_failure() { return fail(os_error_text(errno)); }

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_failure();
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_failure();
  }
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return std::move(file).take_error();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    auto n = file->read(buffer, sizeof buffer);
    if (!n) return std::move(n).take_error();
    if (*n == 0) return bytes;
    bytes.append(buffer, *n);
  }
}

Result<WriteOnlyFile> WriteOnlyFile::create(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_failure();
  return WriteOnlyFile(fd);
}

WriteOnlyFile::WriteOnlyFile(WriteOnlyFile&& other) noexcept
    : fd_(other.fd_), written_since_rewind_(other.written_since_rewind_) {
  other.fd_ = -1;
}

WriteOnlyFile& WriteOnlyFile::operator=(WriteOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    written_since_rewind_ = other.written_since_rewind_;
    other.fd_ = -1;
  }
  return *this;
}

WriteOnlyFile::~WriteOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> WriteOnlyFile::write(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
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
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return os_failure();
  written_since_rewind_ = false;
  return {};
}

Result<void> WriteOnlyFile::close() {
  const int fd = fd_;
  if (fd < 0) return {};
  fd_ = -1;
  // After EINTR the descriptor is gone all the same on Linux.
  if (::close(fd) != 0 && errno != EINTR) return os_failure();
  return {};
}

Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = WriteOnlyFile::create(path);
  if (!file) return std::move(file).take_error();
  if (auto written = file->write(bytes); !written) return written;
  return file->close();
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
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                  static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

}  // namespace valmorin::platform
