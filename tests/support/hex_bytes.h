#pragma once
#include <string_view>
#include <vector>

namespace valmorin::test {

// The bytes that hexadecimal text (an even number of 0-9, a-f, A-F) writes;
// any other text fails the running test.
std::vector<unsigned char> hex_bytes(std::string_view hex);

}  // namespace valmorin::test
