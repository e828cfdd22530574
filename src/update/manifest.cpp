/*
 * Binds the file list's records to the generic JSON reader. Each JsonRecord specialisation gives a
 * name for fault texts and maps keys to members. The files array and the launcher value go through
 * their own reading functions. read_manifest reads the whole document in one call.
 */
#include "update/manifest.h"

namespace valmorin {

template <>
struct JsonRecord<Entry> {
  static constexpr std::string_view name = "a file list entry";
  static constexpr JsonField fields[] = {
      json_field<&Entry::path>("p"),
      json_field<&Entry::size>("s"),
      json_field<&Entry::digest>("h"),
      json_field<&Entry::seed>("seed", Presence::optional),
  };
};

template <>
struct JsonRecord<LauncherInfo> {
  static constexpr std::string_view name = "a launcher entry";
  static constexpr JsonField fields[] = {
      json_field<&LauncherInfo::version>("version"),
      json_field<&LauncherInfo::size>("s"),
      json_field<&LauncherInfo::digest>("h"),
  };
};

Result<std::vector<Entry>> read_manifest_entries(JsonCursor& cursor) {
  return JsonValue<std::vector<Entry>>::read(cursor);
}

Result<std::optional<LauncherInfo>> read_launcher_info(JsonCursor& cursor) {
  return JsonValue<std::optional<LauncherInfo>>::read(cursor);
}

template <>
struct JsonRecord<Manifest> {
  static constexpr std::string_view name = "a file list";
  static constexpr JsonField fields[] = {
      json_field<&Manifest::format>("format"),
      json_field<&Manifest::version>("version"),
      json_field<&Manifest::files, &read_manifest_entries>("files"),
      json_field<&Manifest::launcher, &read_launcher_info>("launcher", Presence::optional),
  };
};

Result<Manifest> read_manifest(std::string_view bytes) { return read_json<Manifest>(bytes); }

// The implicit copy duplicates every entry and the launcher record.
Manifest clone_manifest(const Manifest& manifest) { return manifest; }

}  // namespace valmorin
