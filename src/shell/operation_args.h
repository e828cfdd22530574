#pragma once
// Taking a shell operation's arguments from the page's argument object. A
// missing or ill-typed argument gives an error text that names the operation
// and the key; the operation does not run then.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace valmorin {

// A handle the page holds for an image, a menu, a menu item or a tray icon.
using ResourceId = std::uint32_t;

class OperationArgs {
 public:
  OperationArgs(std::string_view operation, const nlohmann::json& args) : operation_(operation), args_(args) {}

  std::string_view operation() const { return operation_; }

  Result<std::string> text(std::string_view key) const;
  // Absent or null: none.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  Result<std::uint32_t> count(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<ResourceId> resource(std::string_view key) const;
  Result<std::optional<ResourceId>> optional_resource(std::string_view key) const;
  Result<std::vector<std::string>> texts(std::string_view key) const;
  Result<std::vector<ResourceId>> resources(std::string_view key) const;
  // Texts that name files: the system calls would stop at a NUL character
  // and name another file, so a path holding one is refused.
  Result<std::string> path(std::string_view key) const;
  Result<std::optional<std::string>> optional_path(std::string_view key) const;
  Result<std::vector<std::string>> paths(std::string_view key) const;
  // An array of numbers from 0 to 255, or the same bytes as Base64 text (the
  // page's wrapper sends them so: shorter, and read at once).
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // The raw value, or null when absent.
  const nlohmann::json& value(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error ill_typed(std::string_view key, std::string_view expected) const;

  std::string_view operation_;
  const nlohmann::json& args_;
};

}  // namespace valmorin
