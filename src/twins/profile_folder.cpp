/*
 * Builds the per-account profile path and creates it. The path is answered only when a folder
 * really exists there afterwards.
 */
#include "twins/profile_folder.h"

#include <string>
#include <system_error>

#include "config/identity.h"

namespace valmorin {

std::filesystem::path twin_profile_folder(const std::filesystem::path& roaming_folder, std::uint64_t account_id) {
  return roaming_folder / APP_IDENTIFIER / "twins-client" / std::to_string(account_id);
}

Result<std::filesystem::path> prepare_twin_profile_folder(const std::optional<std::filesystem::path>& roaming_folder,
                                                          std::uint64_t account_id) {
  // An empty roaming path is treated like an unknown one, so the folder is never made relative to
  // the working folder.
  if (!roaming_folder || roaming_folder->empty()) return fail("Dossier du profil client indisponible.");
  std::filesystem::path folder = twin_profile_folder(*roaming_folder, account_id);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // is_directory confirms that the path is a folder after creation, whether it was just made or
  // already existed.
  if (error || !std::filesystem::is_directory(folder, error)) return fail("Impossible de créer le profil du client Rizodud.");
  return folder;
}

}  // namespace valmorin
