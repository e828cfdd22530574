/*
 * Parses a Range header into one ByteRangeAnswer. The helpers trim blanks, read saturating decimal
 * positions and match the unit without regard to case. Any shape the parser does not accept falls
 * back to the whole file.
 */
#include "byte_range.h"

#include <limits>

namespace valmorin {
namespace {

constexpr std::uint64_t HUGE_POSITION = std::numeric_limits<std::uint64_t>::max();

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only; a number beyond 64 bits saturates, which still lies
// past the end of any file.
std::optional<std::uint64_t> position(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // If value * 10 + digit would pass the maximum, the value pins there; the test is done before
    // the multiply, so it never overflows.
    value = value > (HUGE_POSITION - digit) / 10 ? HUGE_POSITION : value * 10 + digit;
  }
  return value;
}

bool unit_is_bytes(std::string_view unit) {
  constexpr std::string_view BYTES = "bytes";
  if (unit.size() != BYTES.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const char c = unit[i] >= 'A' && unit[i] <= 'Z' ? static_cast<char>(unit[i] - 'A' + 'a') : unit[i];
    if (c != BYTES[i]) return false;
  }
  return true;
}

ByteRangeAnswer whole(std::uint64_t size) { return {200, 0, size, ""}; }

ByteRangeAnswer unsatisfiable(std::uint64_t size) { return {416, 0, 0, "bytes */" + std::to_string(size)}; }

ByteRangeAnswer part(std::uint64_t first, std::uint64_t last, std::uint64_t size) {
  return {206, first, last - first + 1,
          "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)};
}

}  // namespace

ByteRangeAnswer answer_byte_range(std::optional<std::string_view> range, std::uint64_t size) {
  if (!range) return whole(size);
  const std::string_view header = trimmed(*range);
  const auto equals = header.find('=');
  if (equals == std::string_view::npos || !unit_is_bytes(trimmed(header.substr(0, equals)))) return whole(size);
  const std::string_view range_set = trimmed(header.substr(equals + 1));
  if (range_set.find(',') != std::string_view::npos) return whole(size);
  const auto dash = range_set.find('-');
  if (dash == std::string_view::npos) return whole(size);
  const std::string_view first_text = range_set.substr(0, dash);
  const std::string_view last_text = range_set.substr(dash + 1);
  const auto first = position(first_text);
  const auto last = position(last_text);

  // With size 1000, "-300" gives length 300 and part(700, 999): offset 700, 300 bytes. "-5000" is
  // clamped to part(0, 999).
  if (first_text.empty()) {
    // "-N": the last N bytes.
    if (!last) return whole(size);
    if (*last == 0 || size == 0) return unsatisfiable(size);
    const std::uint64_t length = *last < size ? *last : size;
    return part(size - length, size - 1, size);
  }
  // A start without an end is open-ended. An end before the start, such as "500-100", is ignored,
  // which gives 200.
  if (!first || (!last_text.empty() && (!last || *last < *first))) return whole(size);
  // Offset size with length 0, so no bytes are sent but the status stays 206.
  if (*first == size && size > 0) return {206, size, 0, "bytes */" + std::to_string(size)};
  if (*first >= size) return unsatisfiable(size);
  // The end is clamped to size - 1. With size 1000, "500-" and "500-9999" both give part(500,
  // 999): offset 500, 500 bytes, "bytes 500-999/1000".
  return part(*first, last && *last < size - 1 ? *last : size - 1, size);
}

}  // namespace valmorin
