/*
 * Deals with a listed game executable that the run kept in place instead of downloading it. When
 * that file has more than one hard link, its content is copied under a temporary name and hashed
 * with SHA-256 against the list's digest. The copy is then made runnable and renamed over the
 * name, so the name ends up on a new file of its own. Otherwise the permission is set on the file
 * directly. Each public function repeats the lookup through accepted_game with its own
 * ParentFolders.
 */
#include "update/accepted_game.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/sha256.h"
#include "update/file_digest.h"
#include "update/game_executable.h"
#include "platform/files.h"

namespace valmorin {

namespace {

const Entry* listed_game(const std::vector<Entry>& entries) {
  const auto game = std::find_if(entries.begin(), entries.end(),
                                 [](const Entry& entry) { return entry.path == GAME_EXECUTABLE_NAME; });
  // The first entry with the executable's name, or null when the list does not have it.
  return game == entries.end() ? nullptr : &*game;
}

// The content copied into a new file that takes the name; the copy must be
// the content the list gives, as the file may change through its other links
// meanwhile.
Result<void> write_afresh(const platform::Folder& folder, const std::filesystem::path& name, const Entry& game) {
  std::filesystem::path part = name;
  part += std::string(TEMPORARY_SUFFIX);
  auto source = folder.open_for_reading(name);
  if (!source) return std::move(source).take_error();
  auto hasher = Sha256::create();
  if (!hasher) return std::move(hasher).take_error();
  auto copy = folder.create_afresh(part);
  if (!copy) return std::move(copy).take_error();
  Result<void> written;
  // A 1 MiB buffer reused for every read; a read of zero bytes marks the end of the source.
  std::string buffer(1024 * 1024, '\0');
  while (written) {
    auto read = source->read(buffer.data(), buffer.size());
    if (!read) {
      written = std::move(read).take_error();
      break;
    }
    if (*read == 0) break;
    // The bytes are hashed as they are copied, so the digest covers exactly what was written.
    written = hasher->update(buffer.data(), *read);
    if (written) written = copy->write(std::string_view(buffer.data(), *read));
  }
  if (written) {
    auto digest = hasher->finish();
    if (!digest) {
      written = std::move(digest).take_error();
    } else if (hex_lower(*digest) != game.digest) {
      written = fail("empreinte inattendue");
    }
  }
  if (written) written = copy->make_runnable();
  if (written) written = copy->close();
  if (written) written = folder.rename_replacing(part, name);
  // On any failure the partial copy is closed, with the result ignored since it may already be
  // closed, and then removed.
  if (!written) {
    (void)copy->close();
    (void)folder.remove_file(part);
  }
  return written;
}

struct GameInPlace {
  const Entry* entry = nullptr;
  std::filesystem::path name;
  platform::FileAttributes attributes;
};

// The listed game client that the run did not download, when a plain file
// stands in its place; the folder that holds it is `folders`' last.
std::optional<GameInPlace> accepted_game(platform::ParentFolders& folders, const TargetTable& targets,
                                         const std::vector<Entry>& entries,
                                         const std::vector<const Entry*>& downloads) {
  const Entry* game = listed_game(entries);
  if (game == nullptr) return std::nullopt;
  if (std::any_of(downloads.begin(), downloads.end(),
                  [](const Entry* entry) { return entry->path == GAME_EXECUTABLE_NAME; })) {
    // A downloaded executable got its permission from the download itself.
    return std::nullopt;
  }
  const std::filesystem::path path = targets.at(GAME_EXECUTABLE_NAME);
  auto folder = folders.of(path, false);
  // When its folder cannot be opened, nothing is done.
  if (!folder) return std::nullopt;
  // The scan accepted a plain file, never a link; anything else now is left alone.
  const auto attributes = (*folder)->attributes(path.filename());
  if (!attributes || !attributes->regular) return std::nullopt;
  return GameInPlace{game, path.filename(), *attributes};
}

}  // namespace

const Entry* accepted_game_with_other_links(const TargetTable& targets, const std::vector<Entry>& entries,
                                            const std::vector<const Entry*>& downloads) {
  platform::ParentFolders folders(targets.install_folder());
  const auto game = accepted_game(folders, targets, entries, downloads);
  // A single link gives null: that file can be made runnable in place.
  return game && game->attributes.links > 1 ? game->entry : nullptr;
}

Result<void> make_accepted_game_runnable(const TargetTable& targets, const std::vector<Entry>& entries,
                                         const std::vector<const Entry*>& downloads, VerifiedFiles& verified) {
  platform::ParentFolders folders(targets.install_folder());
  const auto game = accepted_game(folders, targets, entries, downloads);
  if (!game) return {};
  // The same path was just resolved in accepted_game, so this lookup is dereferenced without a
  // check.
  const platform::Folder& folder = **folders.of(targets.at(GAME_EXECUTABLE_NAME), false);
  const bool other_links = game->attributes.links > 1;
  Result<void> made = other_links ? write_afresh(folder, game->name, *game->entry) : folder.make_runnable(game->name);
  // The error is prefixed with the executable's name, for example "<name> : empreinte inattendue".
  if (!made) return fail(std::string(GAME_EXECUTABLE_NAME) + " : " + made.error());
  if (other_links) {
    const auto written = folder.attributes(game->name);
    auto known = verified.find(game->entry->path);
    // The record takes the new copy's modification time so it matches the file now on disk. When
    // the attributes cannot be read or no record exists, the record is left as it was.
    if (written && known != verified.end()) known->second.mtime = mtime_secs(written->modified);
  }
  return {};
}

}  // namespace valmorin
