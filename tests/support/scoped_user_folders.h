#pragma once
// A temporary home for one test: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
// point into a new empty folder and are restored afterwards.
#include <filesystem>

#include "support/scoped_environment.h"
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
  ScopedEnvironment home_{"HOME", home().string()};
  ScopedEnvironment config_{"XDG_CONFIG_HOME", config().string()};
  ScopedEnvironment data_{"XDG_DATA_HOME", data().string()};
};

}  // namespace valmorin::test
