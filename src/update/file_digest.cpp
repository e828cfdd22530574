#include "update/file_digest.h"

#include <vector>

#include "common/sha256.h"
#include "platform/files.h"

namespace valmorin {

Result<std::string> sha256_file(const std::filesystem::path& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return std::move(file).take_error();
  auto hash = Sha256::create();
  if (!hash) return std::move(hash).take_error();
  // One buffer whatever the file's size, so large files cost no more memory.
  std::vector<char> buffer(1024 * 1024);
  for (;;) {
    auto read = file->read(buffer.data(), buffer.size());
    if (!read) return std::move(read).take_error();
    if (*read == 0) break;
    if (auto fed = hash->update(buffer.data(), *read); !fed) return std::move(fed).take_error();
  }
  auto digest = hash->finish();
  if (!digest) return std::move(digest).take_error();
  return hex_lower(*digest);
}

std::uint64_t file_mtime_secs(const std::filesystem::path& path) {
  auto time = platform::modification_time(path);
  if (!time || time->seconds < 0) return 0;
  return static_cast<std::uint64_t>(time->seconds);
}

}  // namespace valmorin
