/*
 * Builds and serves signed releases for the fake update service. serve_release stores each file's
 * gzip body at a path taken from the SHA-256 of its uncompressed content and collects entries
 * naming path, size and that digest. It then serves the compact JSON of the manifest together with
 * a signature of exactly that text. The signing key is loaded once from a PEM file named at build
 * time; when it cannot be loaded, signing marks the running test failed and yields an empty
 * signature.
 */
#include "support/served_release.h"

#include <gtest/gtest.h>

#include "common/json_writer.h"
#include "common/sha256.h"
#include "gzip_compress.h"
#include "support/test_keys.h"

namespace valmorin::test {

namespace {

// The pair whose public half the test programs trust.
const TestKeys* signing_key() {
  // The static is set up once even with several threads; a failed load stays nullopt and is not
  // tried again.
  static const std::optional<TestKeys> key = []() -> std::optional<TestKeys> {
    auto loaded = TestKeys::from_pem_file(std::string(VALMORIN_TEST_SIGNING_KEY));
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
  }();
  return key ? &*key : nullptr;
}

}  // namespace

// True only when the development key macro is not empty.
bool launcher_trusts_test_releases() { return !std::string_view(VALMORIN_TEST_DEV_SIGNING_KEY).empty(); }

std::string sha256_text(std::string_view bytes) {
  auto hasher = Sha256::create();
  EXPECT_TRUE(hasher && hasher->update(bytes.data(), bytes.size()).ok());
  // 64 lowercase hex characters, the form that content_path and the entry's h use.
  return hex_lower(*hasher->finish());
}

std::string content_path(std::string_view digest) {
  // Example: a digest starting "ab" gives "/files/ab/<digest>.gz".
  return "/files/" + std::string(digest.substr(0, 2)) + "/" + std::string(digest) + ".gz";
}

nlohmann::ordered_json entry_json(const ReleaseFile& file) {
  nlohmann::ordered_json entry;
  entry["p"] = file.path;
  // s and h both describe the content before gzip.
  entry["s"] = file.content.size();
  entry["h"] = sha256_text(file.content);
  if (file.seed) entry["seed"] = true;
  return entry;
}

nlohmann::ordered_json manifest_json(const std::string& version, const std::vector<nlohmann::ordered_json>& entries,
                                     const std::optional<nlohmann::ordered_json>& launcher) {
  nlohmann::ordered_json manifest;
  manifest["format"] = 1;
  manifest["version"] = version;
  manifest["files"] = nlohmann::ordered_json::array();
  // Entries keep their order, and an empty list still gives "files": [] rather than no key.
  for (const auto& entry : entries) manifest["files"].push_back(entry);
  if (launcher) manifest["launcher"] = *launcher;
  return manifest;
}

std::string trusted_signature_text(std::string_view bytes) {
  const TestKeys* key = signing_key();
  if (key == nullptr) {
    ADD_FAILURE() << "no test signing key in this build";
    return {};
  }
  return key->signature_text(bytes);
}

std::string gzip_body(std::string_view content) {
  auto packed = publish::gzip_compress(content);
  EXPECT_TRUE(packed.ok()) << packed.error();
  return packed ? std::move(*packed) : std::string();
}

void serve_content(FakeUpdateService& service, std::string_view content) {
  service.answer(content_path(sha256_text(content)), 200, gzip_body(content));
}

void serve_manifest(FakeUpdateService& service, const nlohmann::ordered_json& manifest) {
  // The signature covers the exact compact text served, so manifest.json and manifest.sig must
  // come from this one string.
  const std::string text = write_json_compact(manifest);
  service.answer("/manifest.json", 200, text);
  service.answer("/manifest.sig", 200, trusted_signature_text(text));
}

void serve_release(FakeUpdateService& service, const std::string& version, const std::vector<ReleaseFile>& files,
                   const std::optional<nlohmann::ordered_json>& launcher) {
  std::vector<nlohmann::ordered_json> entries;
  for (const ReleaseFile& file : files) {
    // Two files with the same content share one content path.
    serve_content(service, file.content);
    entries.push_back(entry_json(file));
  }
  serve_manifest(service, manifest_json(version, entries, launcher));
}

}  // namespace valmorin::test
