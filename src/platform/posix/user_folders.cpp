#include "platform/user_folders.h"

#include "platform/environment.h"

namespace valmorin::platform {

Result<std::filesystem::path> local_app_data_folder() {
  // An XDG variable that is not absolute is to be ignored.
  if (auto data = environment_variable("XDG_DATA_HOME"); data && !data->empty() && (*data)[0] == '/') {
    return std::filesystem::path(*data);
  }
  auto home = environment_variable("HOME");
  if (!home || home->empty()) return fail("dossier personnel introuvable (HOME n’est pas défini)");
  return std::filesystem::path(*home) / ".local" / "share";
}

}  // namespace valmorin::platform
