/*
 * Checks sha256_file against OpenSSL's one-shot SHA256, and its errors against the system's error
 * text. Also checks that file_mtime_secs keeps only whole seconds and gives 0 for times before
 * 1970 and for missing files.
 */
#include "update/file_digest.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

// Lowercase hex, two characters per byte; pair has room for the terminating NUL.
std::string openssl_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string text;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Sha256File, DigestsTheWholeContentAcrossBlockEdges) {
  test::TempDir dir;
  const std::size_t mib = 1024 * 1024;
  // Sizes of zero, exactly 1 MiB, one byte past it, and 2 MiB plus 3, so a read that ends on or
  // just after a 1 MiB boundary is covered.
  for (std::size_t size : {std::size_t{0}, mib, mib + 1, 2 * mib + 3}) {
    std::string bytes(size, '\0');
    // Adding i / 4096 changes the pattern every 4096 bytes, so a dropped or repeated chunk changes
    // the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    auto path = dir.path() / std::string("f").append(std::to_string(size));
    write_file(path, bytes);
    auto digest = sha256_file(path);
    ASSERT_TRUE(digest.ok()) << digest.error();
    EXPECT_EQ(*digest, openssl_hex(bytes)) << size << " bytes";
  }
  // The well-known SHA-256 of empty input, checked without OpenSSL.
  EXPECT_EQ(*sha256_file(dir.path() / "f0"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256File, FailsWithTheSystemText) {
  test::TempDir dir;
  auto missing = sha256_file(dir.path() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), platform::os_error_text(ENOENT));
  auto folder = sha256_file(dir.path());  // opens, then the read fails
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), platform::os_error_text(EISDIR));
}

// Sets the access time and the modification time to the same instant.
void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << errno;
}

TEST(FileMtimeSecs, WholeSecondsSince1970OrZero) {
  test::TempDir dir;
  auto path = dir.path() / "f";
  write_file(path, "x");
  struct Case {
    std::int64_t seconds;
    long nanoseconds;
    std::uint64_t expected;
  };
  // 1.9 s truncates to 1, zero stays 0, and any time before 1970, even half a second before, gives
  // 0.
  const Case cases[] = {
      {1, 900'000'000, 1},
      {1'700'000'000, 999'999'999, 1'700'000'000},
      {0, 0, 0},
      {-1, 500'000'000, 0},  // 1969-12-31 23:59:59.5
      {-86'400 * 365, 0, 0},
  };
  for (const auto& c : cases) {
    set_mtime(path, c.seconds, c.nanoseconds);
    EXPECT_EQ(file_mtime_secs(path), c.expected) << c.seconds << "." << c.nanoseconds;
  }
  EXPECT_EQ(file_mtime_secs(dir.path() / "missing"), 0u);
}

}  // namespace
}  // namespace valmorin
