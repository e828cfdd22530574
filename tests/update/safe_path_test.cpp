/*
 * Tests safe_relative_path, which turns a path text from the file list into a relative filesystem
 * path, or into nothing when refused. Accepted texts keep every component exactly as written,
 * including spaces, unusual dots and device-like names. Refused texts include empty, absolute or
 * trailing-slash paths, empty, "." or ".." components, backslashes, drive letters or other colons,
 * and embedded NUL bytes.
 */
#include "update/safe_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace valmorin {
namespace {

// Iterating a filesystem::path yields its components, so a root or a trailing slash would show up
// as an extra element.
std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(part.string());
  return parts;
}

TEST(SafeRelativePath, AcceptsPlainComponents) {
  const std::pair<std::string, std::vector<std::string>> accepted[] = {
      {"data/maps/1.swf", {"data", "maps", "1.swf"}},
      {"Game Client.exe", {"Game Client.exe"}},
      {".../x", {"...", "x"}},
      {" lead/trail. ", {" lead", "trail. "}},
      {"NUL", {"NUL"}},
      {".hidden/a..b", {".hidden", "a..b"}},
  };
  for (const auto& [text, expected] : accepted) {
    auto path = safe_relative_path(text);
    ASSERT_TRUE(path.has_value()) << text;
    EXPECT_TRUE(path->is_relative()) << text;
    EXPECT_EQ(components(*path), expected) << text;
  }
}

TEST(SafeRelativePath, RefusesWhatCouldLeaveTheFolderOrNameAnotherFile) {
  const std::string refused[] = {
      "",
      "/etc/passwd",
      "data//1.swf",
      "data/",
      "./data",
      "data/./1.swf",
      "..",
      "data/../../x",
      "data\\1.swf",
      "..\\x",
      "C:/x",
      "data:stream",
      std::string("data/1.swf\0.txt", 15),  // a NUL would cut the name short
      std::string("\0", 1),
  };
  // The NUL cases are built with explicit lengths, because a plain literal would end at the NUL.
  for (const auto& text : refused) EXPECT_FALSE(safe_relative_path(text).has_value()) << text;
}

}  // namespace
}  // namespace valmorin
