/*
 * Parses "major.minor.patch" texts. parse_version trims white space, then takes three parts in
 * turn with split_version_parts, and each part is read by read_number. Text after the third part
 * is left unread.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace valmorin {

namespace {

std::optional<std::uint64_t> read_number(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty() ||
      !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  // The digit check above leaves only overflow to fail here: "18446744073709551616" gives
  // result_out_of_range and so no number.
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

VersionPart split_version_parts(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return {read_number(text), std::nullopt};
  return {read_number(text.substr(0, dot)), text.substr(dot + 1)};
}

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  std::optional<std::string_view> rest = trim_unicode_whitespace(text);
  for (std::uint64_t* field : {&version.major, &version.minor, &version.patch}) {
    // A missing rest means the text ran out: "1.2" fails here on the patch field.
    if (!rest) return std::nullopt;
    const VersionPart part = split_version_parts(*rest);
    if (!part.number) return std::nullopt;
    *field = *part.number;
    rest = part.rest;
  }
  return version;
}

}  // namespace valmorin
