#include "update/file_digest.h"

#include <memory>

#include "common/sha256.h"

namespace valmorin {

namespace {

constexpr std::size_t HASH_READ_BLOCK = 1024 * 1024;

}  // namespace

Result<std::string> sha256_file(const std::filesystem::path& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return std::move(file).take_error();
  return sha256_of(*file);
}

Result<std::string> sha256_of(platform::ReadOnlyFile& file) {
  auto hash = Sha256::create();
  if (!hash) return std::move(hash).take_error();
  // One buffer whatever the file's size, so large files cost no more memory;
  // left uninitialised, so a small file touches only the bytes it fills (a
  // zeroed megabyte per file cost more than hashing a game of small files).
  const auto buffer = std::make_unique_for_overwrite<char[]>(HASH_READ_BLOCK);
  for (;;) {
    auto read = file.read(buffer.get(), HASH_READ_BLOCK);
    if (!read) return std::move(read).take_error();
    if (*read == 0) break;
    if (auto fed = hash->update(buffer.get(), *read); !fed) return std::move(fed).take_error();
  }
  auto digest = hash->finish();
  if (!digest) return std::move(digest).take_error();
  return hex_lower(*digest);
}

std::uint64_t file_mtime_secs(const std::filesystem::path& path) {
  auto time = platform::modification_time(path);
  return time ? mtime_secs(*time) : 0;
}

std::uint64_t mtime_secs(const platform::FileTime& time) {
  return time.seconds < 0 ? 0 : static_cast<std::uint64_t>(time.seconds);
}

}  // namespace valmorin
