/*
 * Publishes a game folder into an out folder. publish_release checks the version text, the out
 * folder's place and layout, the game file names, seeds and launcher risks before anything is
 * written. It then stores each game file (and the launcher, if given) once as gzip under its
 * SHA-256 digest through store_content. Finally switch_release writes the compact list and its
 * signature into a new numbered release folder and repoints "current" and the top links. Files and
 * links are written as ".part" siblings and renamed over their final names.
 */
#include "release.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/json_writer.h"
#include "config/game_executable_name.h"
#include "gzip_compress.h"
#include "launcher_risk.h"
#include "out_folder_layout.h"
#include "common/sha256.h"
#include "common/text.h"
#include "update/manifest.h"
#include "update/safe_path.h"
#include "update/update_addresses.h"
#include "update/update_targets.h"
#include "update/version.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace valmorin::publish {

namespace {

std::string utf8_text(const std::filesystem::path& path) {
  // generic_u8string uses "/" between folders on every platform, so list paths look the same
  // wherever the tool runs; the char8_t bytes are copied unchanged.
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

Result<void> make_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // create_directories reports no error for a folder that is already there, so callers may pass an
  // existing folder.
  std::filesystem::create_directories(folder, error);
  if (error) return fail("cannot make the folder " + folder.string() + ": " + platform::os_error_text(error));
  return {};
}

// A complete file or none: readers of the folder never see half of one.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path part = path;
  part += ".part";
  auto written = platform::write_whole_file(part, bytes);
  // The rename runs only when the whole ".part" file was written; either failure gives one
  // sentence naming the final path.
  if (written) written = platform::rename_replacing(part, path);
  if (!written) return fail("cannot write " + path.string() + ": " + written.error());
  return {};
}

// Stores the gzip form of the file under its digest, unless an equal content
// is already there. Gives the list's size and digest.
struct StoredContent {
  // Byte count of the file as read, before compression.
  std::uint64_t size = 0;
  // Lowercase hex SHA-256 of those same bytes; it also names the stored file.
  std::string digest;
  // True only when this call wrote a new content file; publish_release counts these into
  // new_contents.
  bool written = false;
};

Result<StoredContent> store_content(const std::filesystem::path& file, std::string_view what,
                                    const std::filesystem::path& out_folder) {
  auto bytes = platform::read_whole_file(file);
  if (!bytes) return fail("cannot read the " + std::string(what) + " " + file.string() + ": " + bytes.error());
  // Hash the bytes that are packed, so the list and the content agree even
  // if the file changes meanwhile.
  auto hasher = Sha256::create();
  if (!hasher) return std::move(hasher).take_error();
  if (auto fed = hasher->update(bytes->data(), bytes->size()); !fed) return std::move(fed).take_error();
  auto digest = hasher->finish();
  if (!digest) return std::move(digest).take_error();
  StoredContent stored{bytes->size(), hex_lower(*digest), false};

  const std::filesystem::path target = stored_content_file(out_folder, stored.digest);
  const std::filesystem::path folder = target.parent_path();
  std::error_code error;
  // An equal content is recognised by its digest-named file alone; when the check itself fails it
  // reads as absent and the content is written again.
  if (std::filesystem::is_regular_file(target, error)) return stored;
  if (auto made = make_folder(folder); !made) return std::move(made).take_error();
  auto packed = gzip_compress(*bytes);
  if (!packed) return fail("cannot compress " + file.string() + ": " + packed.error());
  if (auto written = write_file_atomically(target, *packed); !written) return std::move(written).take_error();
  stored.written = true;
  return stored;
}

// A folder that is there, or a sentence naming it as `what`.
Result<void> existing_folder(const std::filesystem::path& folder, std::string_view what) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  // Checked before `error` so a missing folder gets its own sentence rather than the read failure
  // one.
  if (status.type() == std::filesystem::file_type::not_found) {
    return fail("the " + std::string(what) + " " + folder.string() + " does not exist");
  }
  if (error) {
    return fail("cannot read the " + std::string(what) + " " + folder.string() + ": " + platform::os_error_text(error));
  }
  if (!std::filesystem::is_directory(status)) {
    return fail("the " + std::string(what) + " " + folder.string() + " is not a folder");
  }
  return {};
}

bool is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  std::error_code error;
  auto a = std::filesystem::weakly_canonical(inner, error);
  auto b = std::filesystem::weakly_canonical(outer, error);
  // Compares whole path elements, so outer /a/game holds /a/game/out (true), but not /a/gamer
  // (false); equal paths also give true.
  auto [mismatch, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return mismatch == b.end();
}

// The game files as the list names them, in byte order of their paths.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> game_files(const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  if (auto folder = existing_folder(root, "game folder"); !folder) return std::move(folder).take_error();
  const auto unreadable = [&root](const std::error_code& error) {
    return fail("cannot read the game folder " + root.string() + ": " + platform::os_error_text(error));
  };
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(root, error), end;
  if (error) return unreadable(error);
  // increment(error) reports a failing entry as a sentence instead of throwing.
  for (; it != end; it.increment(error)) {
    if (error) return unreadable(error);
    // directory_entry::is_regular_file follows links, so a link to a file is listed; folders and
    // other kinds are skipped.
    if (!it->is_regular_file(error)) continue;
    // For root game and file game/data/a.pak this gives "data/a.pak".
    std::string relative = utf8_text(it->path().lexically_relative(root));
    // The list is UTF-8 JSON: another name would be installed under a name
    // the game does not know.
    if (!is_valid_utf8(relative)) {
      return fail("the game folder holds a file whose name is not UTF-8 text: " + utf8_lossy(relative));
    }
    if (!safe_relative_path(relative)) {
      return fail("the game folder holds " + relative + ", a path the launcher refuses");
    }
    files.emplace_back(std::move(relative), it->path());
  }
  if (error) return unreadable(error);
  // Pairs sort by the path string first, and std::string compares its chars as unsigned char,
  // which gives byte order.
  std::sort(files.begin(), files.end());
  return files;
}

nlohmann::ordered_json manifest_json(const std::string& version, const std::vector<Entry>& entries,
                                     const std::optional<LauncherInfo>& launcher) {
  // ordered_json keeps insertion order, so the keys come out as format, version, files, then
  // launcher.
  nlohmann::ordered_json manifest;
  manifest["format"] = MANIFEST_FORMAT;
  manifest["version"] = version;
  manifest["files"] = nlohmann::ordered_json::array();
  for (const Entry& entry : entries) {
    nlohmann::ordered_json object;
    object["p"] = entry.path;
    object["s"] = entry.size;
    object["h"] = entry.digest;
    // "seed" is written only for seeds; other entries carry no such key.
    if (entry.seed) object["seed"] = true;
    manifest["files"].push_back(std::move(object));
  }
  if (launcher) {
    nlohmann::ordered_json object;
    object["version"] = launcher->version;
    object["s"] = launcher->size;
    object["h"] = launcher->digest;
    manifest["launcher"] = std::move(object);
  }
  return manifest;
}

// A link made beside `link` and renamed over it: readers find the old
// target or the new one, never none.
Result<void> replace_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  const std::filesystem::path fresh = platform::with_suffix(link, ".part");
  std::error_code error;
  // A ".part" link left by an earlier failed run would make create_symlink fail, so it is removed
  // first; this call's error is then overwritten.
  std::filesystem::remove(fresh, error);
  std::filesystem::create_symlink(target, fresh, error);
  if (error) return fail("cannot make the link " + fresh.string() + ": " + platform::os_error_text(error));
  if (auto renamed = platform::rename_replacing(fresh, link); !renamed) {
    // Removing the fresh link on failure leaves no stray ".part" beside the live one.
    std::filesystem::remove(fresh, error);
    return fail("cannot put the link " + link.string() + " in place: " + renamed.error());
  }
  return {};
}

// Each release's list and signature go into a new folder; one link renamed
// over the previous one ("current") puts the pair in force at once, and
// manifest.json and manifest.sig at the top lead through it.
Result<void> switch_release(const std::filesystem::path& out, std::string_view manifest, const SigningKey& key) {
  const std::filesystem::path releases = out / RELEASES_FOLDER;
  if (auto made = make_folder(releases); !made) return made;
  std::filesystem::path folder;
  // create_directory returns false without error when the folder is there, so this takes the first
  // free number: with releases/1 and releases/2 present it makes releases/3.
  for (std::size_t number = 1;; ++number) {
    folder = releases / std::to_string(number);
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) break;
    if (error) return fail("cannot make the folder " + folder.string() + ": " + platform::os_error_text(error));
  }
  // The list and signature are complete before "current" moves, so the link never names a release
  // folder without them.
  if (auto written = write_signed_file(folder, "manifest", manifest, key); !written) return written;
  // The target is relative (releases/<n>), so the link keeps working if the whole out folder is
  // moved.
  if (auto switched = replace_link(out / CURRENT_LINK, current_link_target(folder.filename())); !switched) {
    return switched;
  }
  for (std::string_view name : LIST_NAMES) {
    const std::filesystem::path link = out / name;
    const std::filesystem::path target = list_link_target(name);
    std::error_code error;
    // Top links already leading through "current" are kept; only a missing or different one is
    // replaced.
    if (std::filesystem::is_symlink(link, error) && std::filesystem::read_symlink(link, error) == target) continue;
    if (auto linked = replace_link(link, target); !linked) return linked;
  }
  return {};
}

}  // namespace

Result<void> out_folder_or_none(const std::filesystem::path& folder) {
  std::error_code error;
  // status follows links, so a link to a folder is accepted as the out folder.
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  return existing_folder(folder, "out folder");
}

std::filesystem::path stored_content_file(const std::filesystem::path& out_folder, std::string_view digest) {
  // Gives out_folder/files/<hash_prefix of digest>/<digest>.gz, so contents are spread over
  // subfolders by the start of their digest.
  return out_folder / "files" / std::string(hash_prefix(digest)) / (std::string(digest) + ".gz");
}

Result<void> write_signed_file(const std::filesystem::path& folder, const std::string& stem, std::string_view bytes,
                               const SigningKey& key) {
  // Signing comes first, so a signing failure leaves the folder untouched.
  auto signature = key.signature_text(bytes);
  if (!signature) return std::move(signature).take_error();
  if (auto made = make_folder(folder); !made) return made;
  if (auto written = write_file_atomically(folder / (stem + ".json"), bytes); !written) return written;
  // The signature covers exactly `bytes` as written to the ".json" file; only the ".sig" file gets
  // the trailing line feed.
  return write_file_atomically(folder / (stem + ".sig"), *signature + "\n");
}

Result<ReleaseSummary> publish_release(const ReleaseOptions& options, const SigningKey& key) {
  if (!is_valid_utf8(options.version)) {
    return fail("the version " + utf8_lossy(options.version) + " given with --version is not UTF-8 text");
  }
  // Most often a variable that was not set: launchers would show no version.
  if (trim_unicode_whitespace(options.version).empty()) {
    return fail("the version \"" + options.version +
                "\" given with --version is empty or blank: give the release's version, such as 2025.1 (a "
                "variable that is not set gives an empty one)");
  }
  // The launcher version is checked only when a launcher file is given.
  if (options.launcher && !parse_version(options.launcher_version)) {
    return fail("the launcher version \"" + utf8_lossy(options.launcher_version) +
                "\" given with --launcher-version is not three numbers such as 1.2.3");
  }
  // Run first so a missing folder passes and something that is not a folder gets its own sentence
  // before the layout checks.
  if (auto out = out_folder_or_none(options.out_folder); !out) return std::move(out).take_error();
  if (auto out = out_folder_takes_a_release(options.out_folder); !out) return std::move(out).take_error();
  // Otherwise the out folder's own files would be walked and listed as game files.
  if (is_inside(options.out_folder, options.game_folder)) {
    return fail("the out folder " + options.out_folder.string() + " lies inside the game folder " +
                options.game_folder.string() + "; it would be published as part of the game");
  }
  auto files = game_files(options.game_folder);
  if (!files) return std::move(files).take_error();
  {
    std::vector<Entry> paths;
    // Only paths are known at this point; the check runs before any content is hashed or stored.
    for (const auto& file : *files) paths.push_back(Entry{file.first, 0, "", false});
    if (auto clash = launcher_file_clash(paths); clash) {
      return fail("the game folder holds a file the launcher keeps for itself; it would refuse the list with: " +
                  *clash);
    }
  }

  // Duplicate seeds collapse; each must equal a list path exactly, and the first unmatched one in
  // byte order is named.
  const std::set<std::string> seeds(options.seeds.begin(), options.seeds.end());
  std::set<std::string> unmatched_seeds = seeds;
  for (const auto& file : *files) unmatched_seeds.erase(file.first);
  if (!unmatched_seeds.empty()) {
    return fail("--seed " + *unmatched_seeds.begin() +
                " names no file of the game folder (give its path inside the folder, with \"/\" between folders)");
  }

  ReleaseSummary summary;
  // Only an exact path match counts, so the executable must sit where GAME_EXECUTABLE_NAME places
  // it inside the game folder.
  const bool has_game_executable = std::any_of(files->begin(), files->end(), [](const auto& file) {
    return file.first == GAME_EXECUTABLE_NAME;
  });
  for (auto risk : {key_risk(options.out_folder, key), game_executable_risk(options.game_folder, has_game_executable)}) {
    if (!risk) continue;
    // Without the override the first risk found refuses the run; with it every risk becomes a
    // warning in the summary.
    if (!options.even_if_launchers_fail) return fail(refusal_text(*risk));
    summary.overridden.push_back(override_warning_text(*risk));
  }

  std::vector<Entry> entries;
  for (const auto& [relative, path] : *files) {
    auto stored = store_content(path, "game file", options.out_folder);
    if (!stored) return std::move(stored).take_error();
    // A content shared by two files counts once, as the second call finds it already stored.
    summary.new_contents += stored->written ? 1 : 0;
    entries.push_back(Entry{relative, stored->size, stored->digest, seeds.count(relative) > 0});
  }

  std::optional<LauncherInfo> launcher;
  if (options.launcher) {
    auto stored = store_content(*options.launcher, "launcher file", options.out_folder);
    if (!stored) return std::move(stored).take_error();
    summary.new_contents += stored->written ? 1 : 0;
    launcher = LauncherInfo{options.launcher_version, stored->size, stored->digest};
  }

  // These compact bytes are both the list that is served and exactly what gets signed.
  std::string manifest = write_json_compact(manifest_json(options.version, entries, launcher));
  if (auto switched = switch_release(options.out_folder, manifest, key); !switched) {
    return std::move(switched).take_error();
  }
  // Counts game file entries only; the launcher is not among them.
  summary.files = entries.size();
  return summary;
}

}  // namespace valmorin::publish
