#pragma once
// Launcher versions: three unsigned numbers, major.minor.patch.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace valmorin {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  // Major first, then minor, then patch; a release is newer only when greater.
  auto operator<=>(const Version&) const = default;
};

// The first three "."-separated numbers of the text (white space trimmed at
// both ends), each an optional "+" and decimal digits; later parts are not
// looked at. None when a part is missing, empty, overflows or holds anything
// else.
std::optional<Version> parse_version(std::string_view text);

struct VersionPart {
  std::optional<std::uint64_t> number;   // none when the part does not read
  std::optional<std::string_view> rest;  // the text after its ".", none after the last part
};

// Takes the first "."-separated part of `text` and reads it as a number.
VersionPart split_version_parts(std::string_view text);

}  // namespace valmorin
