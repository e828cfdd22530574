#pragma once
// A game folder holding a prepared twin client: the bridge files under
// "resources/app", their support file with matching digests, and the game
// executable. Tests break one piece at a time.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace valmorin::test {

class BridgeInstall {
 public:
  // Writes a complete, valid installation into the game folder.
  explicit BridgeInstall(std::filesystem::path game_folder);

  const std::filesystem::path& game_folder() const { return game_folder_; }
  // A path under "resources/app".
  std::filesystem::path app_path(std::string_view relative) const;

  // The support file's object; write_support() stores it again.
  nlohmann::json& support() { return support_; }
  void write_support() const;

  // Replaces a bridge file's bytes; the support file is given the new digest
  // unless record_digest is false.
  void write_file(std::string_view relative, std::string_view bytes, bool record_digest = true);

 private:
  std::filesystem::path game_folder_;
  nlohmann::json support_;
};

// The SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace valmorin::test
