#pragma once
// Signed file lists and content files served by the fake update service,
// signed with the key that the test programs trust in place of the built-in
// one (the development key in a development build).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_update_service.h"

namespace valmorin::test {

// False when the build was given an operator key: the launcher program
// itself refuses the releases signed here.
bool launcher_trusts_test_releases();

std::string sha256_text(std::string_view bytes);

// "/files/<first two>/<digest>.gz"
std::string content_path(std::string_view digest);

struct ReleaseFile {
  std::string path;
  std::string content;
  bool seed = false;
};

// The list entry of a file: p, s, h (and seed when set).
nlohmann::ordered_json entry_json(const ReleaseFile& file);

// A format 1 list of the entries, with an optional launcher entry.
nlohmann::ordered_json manifest_json(const std::string& version, const std::vector<nlohmann::ordered_json>& entries,
                                     const std::optional<nlohmann::ordered_json>& launcher = std::nullopt);

// The Base64 signature of the bytes by the key that the test programs trust.
std::string trusted_signature_text(std::string_view bytes);

// The gzip form of the content, as a content address serves it.
std::string gzip_body(std::string_view content);

// Serves the gzip form of the content at its content address.
void serve_content(FakeUpdateService& service, std::string_view content);

// Serves the list's compact text as manifest.json with its signature.
void serve_manifest(FakeUpdateService& service, const nlohmann::ordered_json& manifest);

// The list of the files and every file's content.
void serve_release(FakeUpdateService& service, const std::string& version, const std::vector<ReleaseFile>& files,
                   const std::optional<nlohmann::ordered_json>& launcher = std::nullopt);

}  // namespace valmorin::test
