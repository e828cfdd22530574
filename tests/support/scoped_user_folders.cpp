/*
 * Only the home folder is created at construction; config(), data() and the settings file are
 * paths only.
 */
#include "support/scoped_user_folders.h"

namespace valmorin::test {

ScopedUserFolders::ScopedUserFolders() { std::filesystem::create_directories(home()); }

std::filesystem::path ScopedUserFolders::settings_file() const {
  return config() / "fr.valmorin.launcher" / "settings.json";
}

}  // namespace valmorin::test
