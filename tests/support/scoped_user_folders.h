#pragma once
// A temporary home for one test: the roaming (config) and local (data)
// application-data folders inside a new empty folder. Nothing in the
// environment changes; tests hand these folders to the code under test.
#include <filesystem>

#include "support/temp_dir.h"

namespace valmorin::test {

class ScopedUserFolders {
 public:
  ScopedUserFolders();

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path config() const { return root() / "config"; }  // XDG_CONFIG_HOME
  std::filesystem::path data() const { return root() / "data"; }      // XDG_DATA_HOME
  // Where the launcher keeps its settings under config().
  std::filesystem::path settings_file() const;

 private:
  TempDir root_;
};

}  // namespace valmorin::test
