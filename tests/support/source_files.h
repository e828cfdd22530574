#pragma once
// Reading the project's own source files from a test.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace valmorin::test {

inline std::filesystem::path source_path(const std::filesystem::path& relative) {
  return std::filesystem::path(VALMORIN_TEST_SOURCE_DIR) / relative;
}

inline std::string read_source(const std::filesystem::path& relative) {
  std::ifstream in(source_path(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The paths of config/web_files.txt, comments and blank lines left out.
inline std::vector<std::string> listed_web_files() {
  std::ifstream in(source_path("config/web_files.txt"));
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') paths.push_back(line);
  }
  return paths;
}

}  // namespace valmorin::test
