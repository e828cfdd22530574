/*
 * Turns hexadecimal text into bytes; bad input is reported as a nonfatal test failure and gives an
 * empty vector, so the test keeps running.
 */
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

namespace valmorin::test {

namespace {

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks any character that is not a hexadecimal digit.
  return -1;
}

}  // namespace

std::vector<unsigned char> hex_bytes(std::string_view hex) {
  std::vector<unsigned char> bytes;
  if (hex.size() % 2 != 0) {
    ADD_FAILURE() << "odd hexadecimal length: " << hex;
    return bytes;
  }
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) {
      ADD_FAILURE() << "not hexadecimal: " << hex;
      return {};
    }
    // "aF" gives 10 * 16 + 15 = 175.
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace valmorin::test
