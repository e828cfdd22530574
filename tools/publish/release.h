#pragma once
// Publishes a game folder as one signed release: manifest.json, manifest.sig
// and files/<2 hex>/<digest>.gz, each content stored once. The list and its
// signature live in releases/<n>/; the link "current" names the release in
// force and is switched in one rename; manifest.json and manifest.sig at the
// top are links through it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "signing_key.h"

namespace valmorin::publish {

struct ReleaseOptions {
  std::filesystem::path game_folder;
  std::filesystem::path out_folder;
  std::string version;
  std::optional<std::filesystem::path> launcher;
  std::string launcher_version;
  std::vector<std::string> seeds;  // entry paths installed only when missing
  // Publish even when launchers would refuse the release or could not start
  // its game; otherwise that is refused before anything is written.
  bool even_if_launchers_fail = false;
};

struct ReleaseSummary {
  std::size_t files = 0;        // entries of the list
  std::size_t new_contents = 0; // content files written by this run
  std::vector<std::string> overridden;  // the refusals even_if_launchers_fail set aside, as warnings
};

// Where a release folder keeps the gzip form of the content with this digest.
std::filesystem::path stored_content_file(const std::filesystem::path& out_folder, std::string_view digest);

// Refuses, before writing anything, a version that is not UTF-8 or is blank,
// and a release that launchers would refuse or could not start (see
// launcher_risk.h) unless the options say to publish anyway.
Result<ReleaseSummary> publish_release(const ReleaseOptions& options, const SigningKey& key);

// Nothing when the folder is there or is still to be made; a sentence naming
// it when something else is in its place or it cannot be looked at.
Result<void> out_folder_or_none(const std::filesystem::path& folder);

// Writes `stem` + ".json" and `stem` + ".sig" (the Base64 signature of its
// exact bytes and a line feed) into the folder, through ".part" siblings.
Result<void> write_signed_file(const std::filesystem::path& folder, const std::string& stem, std::string_view bytes,
                               const SigningKey& key);

}  // namespace valmorin::publish
