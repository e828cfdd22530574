#include "app/settings.h"

#include "common/json_reader.h"
#include "common/json_writer.h"

namespace valmorin {

template <>
struct JsonRecord<Settings> {
  static constexpr std::string_view name = "Settings";
  // Absent from an object means the default; the array form must hold it.
  static constexpr JsonField fields[] = {
      json_field<&Settings::install_dir>("install_dir", Presence::optional_in_object),
  };
};

Result<Settings> read_settings(std::string_view bytes) { return read_json<Settings>(bytes); }

std::string settings_text(std::string_view install_dir) {
  return "{\"install_dir\":" + json_string_literal(install_dir) + "}";
}

}  // namespace valmorin
