/*
 * Tests twin_profile_folder, which joins fr.valmorin.launcher/twins-client/<account id> under a
 * roaming folder. It also tests prepare_twin_profile_folder, which also creates that folder and
 * refuses a missing roaming folder or a path that cannot be made.
 */
#include "twins/profile_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

TEST(ProfileFolder, OneFolderPerGameAccountUnderTheApplicationFolder) {
  test::TempDir dir;
  // The id is above 2^53, so the folder name checks that every digit is kept.
  auto made = prepare_twin_profile_folder(dir.path() / "roaming", 90071992547409931u);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, dir.path() / "roaming/fr.valmorin.launcher/twins-client/90071992547409931");
  EXPECT_TRUE(std::filesystem::is_directory(*made));
  // A second start for the same account finds it there.
  EXPECT_TRUE(prepare_twin_profile_folder(dir.path() / "roaming", 90071992547409931u));
  EXPECT_EQ(twin_profile_folder("/r", 0), std::filesystem::path("/r/fr.valmorin.launcher/twins-client/0"));
}

TEST(ProfileFolder, AnUnknownOrBlockedApplicationFolderIsRefused) {
  test::TempDir dir;
  auto unknown = prepare_twin_profile_folder(std::nullopt, 7);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Dossier du profil client indisponible.");

  // A file where a parent folder should be.
  ASSERT_TRUE(platform::write_whole_file(dir.path() / "fr.valmorin.launcher", "x"));
  auto blocked = prepare_twin_profile_folder(dir.path(), 7);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Impossible de créer le profil du client Rizodud.");
}

}  // namespace
}  // namespace valmorin
