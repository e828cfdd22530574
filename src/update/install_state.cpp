/*
 * Reads and writes the install state file as JSON. The JsonRecord specialisations give the keys
 * the generic reader expects, while state_text builds the same shape by hand, so the two must stay
 * in step. Loading goes through read_launcher_file and gives an empty State on any failure. Saving
 * replaces the whole file at once.
 */
#include "update/install_state.h"

#include "common/json_writer.h"
#include "update/run_journal.h"
#include "update/self_path.h"
#include "update/update_targets.h"
#include "platform/files.h"

namespace valmorin {

template <>
struct JsonRecord<Known> {
  static constexpr std::string_view name = "Known";
  static constexpr JsonField fields[] = {
      json_field<&Known::size>("s"),
      json_field<&Known::mtime>("m"),
      json_field<&Known::digest>("h"),
  };
};

Result<std::unordered_map<std::string, Known>> read_known_files(JsonCursor& cursor) {
  return JsonValue<std::unordered_map<std::string, Known>>::read(cursor);
}

template <>
struct JsonRecord<State> {
  static constexpr std::string_view name = "State";
  static constexpr JsonField fields[] = {
      json_field<&State::version>("version"),
      json_field<&State::files, &read_known_files>("files"),
  };
};

namespace {

std::filesystem::path state_path(const std::filesystem::path& install_dir) { return install_dir / STATE_FILE_NAME; }

// Written by hand rather than through a JSON tree: the map can hold every
// file of the game, and the entries go out in the map's own order.
std::string state_text(const State& state) {
  // Room for the usual text at once: grown by doubling, the buffer of a large
  // game would pass through twice its final size.
  std::size_t room = 64 + state.version.size();
  // An estimate: 64 bytes per entry for keys, quotes and the two numbers. For example, a 20-byte
  // path with a 64-digit digest reserves 148 bytes. Escaped characters can make the text longer,
  // and the string then simply grows.
  for (const auto& [path, known] : state.files) room += path.size() + known.digest.size() + 64;
  std::string text;
  text.reserve(room);
  text += "{\"version\":" + json_string_literal(state.version) + ",\"files\":{";
  bool first = true;
  for (const auto& [path, known] : state.files) {
    if (!first) text += ',';
    first = false;
    text += json_string_literal(path);
    text += ":{\"s\":";
    text += std::to_string(known.size);
    text += ",\"m\":";
    text += std::to_string(known.mtime);
    text += ",\"h\":";
    text += json_string_literal(known.digest);
    text += '}';
  }
  text += "}}";
  return text;
}

}  // namespace

bool is_launcher_file(std::string_view list_path) {
  // True when list_path is the file's name itself, or the name followed by TEMPORARY_SUFFIX. Any
  // other text after the name does not match.
  const auto file_or_its_sibling = [list_path](std::string_view file) {
    return list_path.starts_with(file) &&
           (list_path.size() == file.size() || list_path.substr(file.size()) == TEMPORARY_SUFFIX);
  };
  // Only the exact name of the lock file counts; its suffixed name is not treated as a launcher
  // file.
  return file_or_its_sibling(STATE_FILE_NAME) || file_or_its_sibling(JOURNAL_FILE_NAME) ||
         list_path == UPDATE_LOCK_FILE_NAME;
}

std::optional<std::string> read_launcher_file(const std::filesystem::path& install_dir, const char* name) {
  auto folder = platform::Folder::open(install_dir);
  if (!folder) return std::nullopt;
  auto file = folder->read_small_plain_file(name, MAX_LAUNCHER_FILE_BYTES);
  // A file that is found but not read as a plain file gives none, just as a folder that cannot be
  // opened does.
  if (!file || file->found != platform::SmallFile::Found::read) return std::nullopt;
  return std::move(file->bytes);
}

State load_install_state(const std::filesystem::path& install_dir) {
  auto bytes = read_launcher_file(install_dir, STATE_FILE_NAME);
  if (!bytes) return State{};
  auto state = read_json<State>(*bytes);
  // A fault anywhere in the text drops it all, so no partly read map is ever returned.
  if (!state) return State{};
  return std::move(*state);
}

Result<void> save_install_state(const std::filesystem::path& install_dir, const State& state) {
  return platform::replace_file_atomically(state_path(install_dir), state_text(state));
}

}  // namespace valmorin
