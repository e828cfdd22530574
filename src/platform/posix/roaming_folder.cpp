#include "platform/roaming_folder.h"

#include "platform/environment.h"

namespace valmorin::platform {

std::optional<std::filesystem::path> roaming_app_data_folder() {
  // An XDG variable that is not absolute is to be ignored.
  if (auto config = environment_variable("XDG_CONFIG_HOME"); config && !config->empty() && (*config)[0] == '/') {
    return std::filesystem::path(*config);
  }
  auto home = environment_variable("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".config";
}

}  // namespace valmorin::platform
