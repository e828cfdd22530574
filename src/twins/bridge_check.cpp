/*
 * Checks a game folder's bridge installation in order and stops at the first failure with its own
 * message. The support file is read within the size limit, parsed and its protocol checked. Each
 * bridge file is hashed with SHA-256 and compared with the digest the support file names for it.
 * The entry file is read again for its tag, and last the game executable is looked for.
 */
#include "twins/bridge_check.h"

#include <nlohmann/json.hpp>

#include <string>
#include <system_error>
#include <utility>

#include "common/sha256.h"
#include "config/game_executable_name.h"
#include "platform/files.h"

namespace valmorin {

namespace {

constexpr char NO_BRIDGE[] = "Ce client ne possède pas encore le pont Rizodud. Installez la préversion du client adaptée.";
constexpr char BAD_SUPPORT[] = "Pont Rizodud invalide.";
constexpr char WRONG_VERSION[] = "Version du pont Rizodud incompatible.";
constexpr char INCOMPLETE[] = "Client Rizodud incomplet. Réinstallez le client adapté.";
constexpr char UNREADABLE[] = "Un fichier du pont Rizodud est illisible.";
constexpr char MISMATCH[] = "Le pont Rizodud ne correspond pas à son installation. Réinstallez le client adapté.";
constexpr char ENTRY_UNREADABLE[] = "Point d’entrée du client illisible.";
constexpr char NOT_ENABLED[] = "Le pont Rizodud n’est pas activé dans ce client.";
constexpr char NOT_INSTALLED[] = "Le jeu n’est pas installé.";

// The error_code overload turns a missing file or a refused look-up into false instead of an
// exception.
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Only the integer literal 1: not 1.0, not "1", not a negative number.
bool speaks_our_protocol(const nlohmann::json& support) {
  // nlohmann keeps 1 as unsigned but 1.0 as a float and -1 as a signed integer, so
  // is_number_unsigned turns both of those away.
  if (!support.is_object()) return false;
  auto protocol = support.find("protocol");
  auto transport = support.find("transport");
  return protocol != support.end() && protocol->is_number_unsigned() && protocol->get<std::uint64_t>() == 1 &&
         transport != support.end() && transport->is_string() && transport->get_ref<const std::string&>() == "stdio-v1";
}

// The digest text the support file gives for a bridge file, when it is a text.
const std::string* expected_digest(const nlohmann::json& support, std::string_view relative) {
  const nlohmann::json* value = nullptr;
  // The entry file's digest sits in its own key; every other file is looked up under its relative
  // path inside the files object.
  if (relative == BRIDGE_FILES[0]) {
    auto entry = support.find("entry_sha256");
    if (entry != support.end()) value = &*entry;
  } else if (auto files = support.find("files"); files != support.end() && files->is_object()) {
    auto member = files->find(std::string(relative));
    if (member != files->end()) value = &*member;
  }
  // The pointer aims into the support value, so it is used only while that value lives. A missing
  // or non-text digest gives null.
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

Result<std::string> sha256_text(const std::string& bytes) {
  auto hash = Sha256::create();
  if (!hash) return std::move(hash).take_error();
  if (auto fed = hash->update(bytes.data(), bytes.size()); !fed) return std::move(fed).take_error();
  auto digest = hash->finish();
  if (!digest) return std::move(digest).take_error();
  // The digest is lowercase hex, so a digest written in uppercase in the support file does not
  // compare equal.
  return hex_lower(*digest);
}

}  // namespace

Result<std::filesystem::path> check_bridge_install(const std::filesystem::path& game_folder) {
  const std::filesystem::path app = game_folder / BRIDGE_FOLDER;
  auto support_text = platform::read_file_up_to(app / BRIDGE_SUPPORT_FILE, BRIDGE_FILE_LIMIT);
  // A missing file and one over the limit both read as no bridge.
  if (!support_text) return fail(NO_BRIDGE);
  // Parsed without exceptions, so malformed JSON comes back as a discarded value.
  const auto support = nlohmann::json::parse(*support_text, nullptr, false);
  if (support.is_discarded()) return fail(BAD_SUPPORT);
  if (!speaks_our_protocol(support)) return fail(WRONG_VERSION);

  for (std::string_view relative : BRIDGE_FILES) {
    const std::filesystem::path file = app / relative;
    if (!names_regular_file(file)) return fail(INCOMPLETE);
    auto bytes = platform::read_file_up_to(file, BRIDGE_FILE_LIMIT);
    if (!bytes) return fail(UNREADABLE);
    const std::string* expected = expected_digest(support, relative);
    auto actual = sha256_text(*bytes);
    // A file the support file gives no digest for counts as a mismatch, and so does a failed hash.
    if (expected == nullptr || !actual || *expected != *actual) return fail(MISMATCH);
  }

  // Read again: the tag test looks at the file as it is now.
  auto entry = platform::read_file_up_to(app / BRIDGE_FILES[0], BRIDGE_FILE_LIMIT);
  if (!entry) return fail(ENTRY_UNREADABLE);
  // The tag must be the file's very first bytes; a leading blank line or byte order mark fails the
  // test.
  if (!entry->starts_with(BRIDGE_ENTRY_TAG)) return fail(NOT_ENABLED);

  // The executable is looked for in the game folder itself, not under the bridge folder.
  std::filesystem::path executable = game_folder / GAME_EXECUTABLE_NAME;
  if (!names_regular_file(executable)) return fail(NOT_INSTALLED);
  return executable;
}

}  // namespace valmorin
