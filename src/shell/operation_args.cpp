/*
 * Reads the typed arguments of one operation from its JSON argument object. Each reader looks its
 * key up through find, which gives nothing when the arguments are not an object or lack the key.
 * missing and ill_typed build the error text that names the operation and the key. Required
 * readers treat null as absent. Optional readers give none for either case, but still refuse a
 * wrong type. The path readers wrap the text readers and add a check for NUL characters.
 */
#include "shell/operation_args.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/base64.h"

namespace valmorin {

namespace {

// A lasting null that value can return by reference for an absent key.
const nlohmann::json NULL_VALUE = nullptr;

// True only for a number that is whole and from 0 to max. 3.0 passes; 3.5, −1 and the text "3"
// fail.
bool is_whole_in(const nlohmann::json& value, double max) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  return number >= 0 && number <= max && std::floor(number) == number;
}

}  // namespace

const nlohmann::json* OperationArgs::find(std::string_view key) const {
  // When the arguments are not an object, every key is absent, so required arguments report as
  // missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

const nlohmann::json& OperationArgs::value(std::string_view key) const {
  const nlohmann::json* found = find(key);
  return found == nullptr ? NULL_VALUE : *found;
}

Error OperationArgs::missing(std::string_view key) const {
  return fail("Opération " + std::string(operation_) + " : argument « " + std::string(key) + " » manquant");
}

Error OperationArgs::ill_typed(std::string_view key, std::string_view expected) const {
  return fail("Opération " + std::string(operation_) + " : argument « " + std::string(key) + " » invalide (" +
              std::string(expected) + " attendu)");
}

Result<std::string> OperationArgs::text(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!found->is_string()) return ill_typed(key, "texte");
  return found->get<std::string>();
}

Result<std::optional<std::string>> OperationArgs::optional_text(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return ill_typed(key, "texte");
  return std::optional<std::string>(found->get<std::string>());
}

Result<double> OperationArgs::number(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!found->is_number()) return ill_typed(key, "nombre");
  const double number = found->get<double>();
  // Infinite or NaN numbers are refused as ill-typed.
  if (!std::isfinite(number)) return ill_typed(key, "nombre");
  return number;
}

Result<std::uint32_t> OperationArgs::count(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!is_whole_in(*found, std::numeric_limits<std::uint32_t>::max())) return ill_typed(key, "entier positif");
  // is_whole_in has proved the value whole and in range, so the cast is exact: 7.0 gives 7.
  return static_cast<std::uint32_t>(found->get<double>());
}

Result<bool> OperationArgs::boolean(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!found->is_boolean()) return ill_typed(key, "booléen");
  return found->get<bool>();
}

Result<std::optional<bool>> OperationArgs::optional_boolean(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return std::optional<bool>();
  if (!found->is_boolean()) return ill_typed(key, "booléen");
  return std::optional<bool>(found->get<bool>());
}

Result<ResourceId> OperationArgs::resource(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!is_whole_in(*found, std::numeric_limits<ResourceId>::max())) return ill_typed(key, "identifiant de ressource");
  return static_cast<ResourceId>(found->get<double>());
}

Result<std::optional<ResourceId>> OperationArgs::optional_resource(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return std::optional<ResourceId>();
  // A present value that is not null is read as a required handle, and its error is passed on as
  // it is.
  auto rid = resource(key);
  if (!rid) return std::move(rid).take_error();
  return std::optional<ResourceId>(*rid);
}

Result<std::vector<std::string>> OperationArgs::texts(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!found->is_array()) return ill_typed(key, "liste de textes");
  std::vector<std::string> out;
  // One item that is not a string refuses the whole list; an empty array gives an empty list.
  for (const nlohmann::json& item : *found) {
    if (!item.is_string()) return ill_typed(key, "liste de textes");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::vector<ResourceId>> OperationArgs::resources(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (!found->is_array()) return ill_typed(key, "liste d’identifiants de ressource");
  std::vector<ResourceId> out;
  for (const nlohmann::json& item : *found) {
    if (!is_whole_in(item, std::numeric_limits<ResourceId>::max())) {
      return ill_typed(key, "liste d’identifiants de ressource");
    }
    out.push_back(static_cast<ResourceId>(item.get<double>()));
  }
  return out;
}

namespace {

// True when the text holds a NUL anywhere, the end included.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

constexpr std::string_view PATH_EXPECTED = "chemin sans caractère nul";

}  // namespace

Result<std::string> OperationArgs::path(std::string_view key) const {
  auto read = text(key);
  // Errors from text pass on unchanged; only a text read whole but holding a NUL is refused.
  if (read && holds_nul(*read)) return ill_typed(key, PATH_EXPECTED);
  return read;
}

Result<std::optional<std::string>> OperationArgs::optional_path(std::string_view key) const {
  auto read = optional_text(key);
  // An absent path stays none; only a present text is checked.
  if (read && *read && holds_nul(**read)) return ill_typed(key, PATH_EXPECTED);
  return read;
}

Result<std::vector<std::string>> OperationArgs::paths(std::string_view key) const {
  auto read = texts(key);
  if (read && std::any_of(read->begin(), read->end(), holds_nul)) return ill_typed(key, "liste de chemins sans caractère nul");
  return read;
}

Result<std::vector<std::uint8_t>> OperationArgs::bytes(std::string_view key) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) return missing(key);
  if (found->is_string()) {
    // Text is taken as Base64; text that does not decode is ill-typed.
    auto decoded = base64_decode(found->get_ref<const std::string&>());
    if (!decoded) return ill_typed(key, "liste d’octets");
    return std::move(*decoded);
  }
  if (!found->is_array()) return ill_typed(key, "liste d’octets");
  std::vector<std::uint8_t> out;
  // Each element gives one byte, so the array's size is the output's size.
  out.reserve(found->size());
  for (const nlohmann::json& item : *found) {
    // [0, 255] gives two bytes; 256 or 1.5 refuses the whole list.
    if (!is_whole_in(item, 255)) return ill_typed(key, "liste d’octets");
    out.push_back(static_cast<std::uint8_t>(item.get<double>()));
  }
  return out;
}

}  // namespace valmorin
