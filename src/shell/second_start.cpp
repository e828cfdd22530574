#include "shell/second_start.h"

namespace valmorin {

// The working folder, then each argument, each ended by a NUL byte: neither
// can contain one.
std::string encode_second_start(const SecondStart& start) {
  std::string bytes = start.working_folder;
  bytes.push_back('\0');
  for (const std::string& arg : start.args) {
    bytes += arg;
    bytes.push_back('\0');
  }
  return bytes;
}

SecondStart decode_second_start(std::string_view bytes) {
  SecondStart start;
  bool first = true;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\0');
    std::string_view part = bytes.substr(0, end);
    if (first) {
      start.working_folder = part;
      first = false;
    } else {
      start.args.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return start;
}

}  // namespace valmorin
