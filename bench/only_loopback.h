#pragma once
// The window benchmarks refuse to run where the launcher could reach a real
// network or another launcher: inside scripts/isolated_display.sh only.
#include <fstream>
#include <string>

namespace valmorin::bench {

// True inside a network namespace whose only interface is loopback.
inline bool only_loopback() {
  std::ifstream devices("/proc/self/net/dev");
  std::string line;
  int interfaces = 0;
  bool other = false;
  while (std::getline(devices, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    ++interfaces;
    const auto name = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
    other = other || name != "lo";
  }
  return interfaces > 0 && !other;
}

}  // namespace valmorin::bench
