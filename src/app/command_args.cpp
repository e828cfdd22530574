/*
 * Reads typed arguments from a command's JSON argument object. A missing key or a wrong type gives
 * an error text naming the command and the key. Text reads return views into the object. Secret
 * reads copy the string into a SecretBuffer and wipe it in the object. Numbers pass through one
 * routine that checks them against an upper bound.
 */
#include "app/command_args.h"

#include <limits>

namespace valmorin {

namespace {

// Type names put into ill_typed's text, as in "(un texte attendu)".
constexpr std::string_view TEXT = "un texte";
constexpr std::string_view U8 = "un entier de 0 à 255";
constexpr std::string_view U64 = "un entier positif";

}  // namespace

const WipingJson* CommandArgs::find(std::string_view key) const {
  // A value that is not an object makes every key count as missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

WipingJson* CommandArgs::find(std::string_view key) {
  // Reuses the const lookup and casts the result back, since args_ refers to a non-const object.
  return const_cast<WipingJson*>(static_cast<const CommandArgs&>(*this).find(key));
}

Error CommandArgs::missing(std::string_view key) const {
  return fail("Commande " + std::string(command_) + " : argument « " + std::string(key) + " » manquant");
}

Error CommandArgs::ill_typed(std::string_view key, std::string_view expected) const {
  return fail("Commande " + std::string(command_) + " : argument « " + std::string(key) + " » invalide (" +
              std::string(expected) + " attendu)");
}

Result<std::string_view> CommandArgs::text(std::string_view key) const {
  const WipingJson* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_string()) return ill_typed(key, TEXT);
  // The view points into args_; a later secret read of the same key would wipe the bytes it shows.
  return std::string_view(value->get_ref<const WipingString&>());
}

namespace {

SecretBuffer take_secret(WipingJson& value) {
  SecretBuffer secret(value.get_ref<const WipingString&>());
  // The copy is made before the wipe, so the buffer keeps the text and the object does not.
  wipe_json_string(value);
  return secret;
}

}  // namespace

Result<SecretBuffer> CommandArgs::secret_text(std::string_view key) {
  WipingJson* value = find(key);
  if (value == nullptr) return missing(key);
  if (!value->is_string()) return ill_typed(key, TEXT);
  return take_secret(*value);
}

Result<std::optional<SecretBuffer>> CommandArgs::secret_text_or_null(std::string_view key) {
  WipingJson* value = find(key);
  if (value == nullptr) return missing(key);
  // An explicit null gives none, but a missing key is still an error.
  if (value->is_null()) return std::optional<SecretBuffer>();
  if (!value->is_string()) return ill_typed(key, "un texte ou null");
  return std::optional<SecretBuffer>(take_secret(*value));
}

// Whole numbers only: 1.0 is a float in JSON and refused, as -1 is.
Result<std::uint64_t> CommandArgs::unsigned_at_most(std::string_view key, std::uint64_t max,
                                                    std::string_view expected) const {
  const WipingJson* value = find(key);
  if (value == nullptr) return missing(key);
  // Unsigned JSON integers compare directly: for u8, 255 passes and 256 is refused.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= max) return value->get<std::uint64_t>();
  // Signed integers pass only when not negative; -1 falls through to ill_typed.
  if (value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value->get<std::int64_t>()) <= max) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return ill_typed(key, expected);
}

Result<std::uint8_t> CommandArgs::u8(std::string_view key) const {
  auto value = unsigned_at_most(key, std::numeric_limits<std::uint8_t>::max(), U8);
  if (!value) return std::move(value).take_error();
  return static_cast<std::uint8_t>(*value);
}

Result<std::uint64_t> CommandArgs::u64(std::string_view key) const {
  return unsigned_at_most(key, std::numeric_limits<std::uint64_t>::max(), U64);
}

Result<std::optional<std::uint64_t>> CommandArgs::u64_or_null(std::string_view key) const {
  const WipingJson* value = find(key);
  // Null is caught before the shared check. A missing key still reaches unsigned_at_most, which
  // reports it as missing.
  if (value != nullptr && value->is_null()) return std::optional<std::uint64_t>();
  auto number = unsigned_at_most(key, std::numeric_limits<std::uint64_t>::max(), "un entier positif ou null");
  if (!number) return std::move(number).take_error();
  return std::optional<std::uint64_t>(*number);
}

}  // namespace valmorin
