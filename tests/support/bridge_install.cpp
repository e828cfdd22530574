/*
 * Writes a complete bridge installation on disk. Each bridge file gets placeholder bytes, and its
 * SHA-256 goes into the support JSON. The support file is rewritten after every write whose digest
 * is recorded, and a stub game executable is written beside it. Write failures are reported
 * through GoogleTest assertions.
 */
#include "support/bridge_install.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sha256.h"
#include "config/game_executable_name.h"
#include "platform/files.h"
#include "twins/bridge_check.h"

namespace valmorin::test {

namespace {

// Creates the parent folders first, so nested bridge paths can be written. A failing ASSERT
// returns only from this helper.
void write(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  auto written = platform::write_whole_file(path, bytes);
  ASSERT_TRUE(written) << written.error();
}

}  // namespace

// EXPECT rather than ASSERT, since the function returns a value. A failure marks the test failed
// and goes on with whatever finish() gave.
std::string sha256_hex(std::string_view bytes) {
  auto hash = Sha256::create();
  EXPECT_TRUE(hash);
  EXPECT_TRUE(hash->update(bytes.data(), bytes.size()));
  auto digest = hash->finish();
  EXPECT_TRUE(digest);
  return hex_lower(*digest);
}

BridgeInstall::BridgeInstall(std::filesystem::path game_folder) : game_folder_(std::move(game_folder)) {
  support_ = {{"protocol", 1}, {"transport", "stdio-v1"}, {"files", nlohmann::json::object()}};
  for (std::string_view relative : BRIDGE_FILES) {
    // The first bridge file is the entry, starting with BRIDGE_ENTRY_TAG. The others are a comment
    // naming their own path, so each file has distinct bytes and digest.
    const std::string bytes = relative == BRIDGE_FILES[0]
                                  ? std::string(BRIDGE_ENTRY_TAG) + "\n// test entry\n"
                                  : "/* " + std::string(relative) + " */\n";
    // Each call rewrites the support file, so it is complete once the loop ends.
    write_file(relative, bytes);
  }
  write(game_folder_ / GAME_EXECUTABLE_NAME, "#!/bin/sh\n");
}

std::filesystem::path BridgeInstall::app_path(std::string_view relative) const {
  return game_folder_ / BRIDGE_FOLDER / relative;
}

void BridgeInstall::write_support() const { write(app_path(BRIDGE_SUPPORT_FILE), support_.dump(2)); }

void BridgeInstall::write_file(std::string_view relative, std::string_view bytes, bool record_digest) {
  write(app_path(relative), bytes);
  if (!record_digest) return;
  // The entry's digest is stored under "entry_sha256"; every other file's digest is stored under
  // "files", keyed by its relative path.
  if (relative == BRIDGE_FILES[0]) {
    support_["entry_sha256"] = sha256_hex(bytes);
  } else {
    support_["files"][std::string(relative)] = sha256_hex(bytes);
  }
  write_support();
}

}  // namespace valmorin::test
