#include "app/commands/commands.h"
#include "app/link_url.h"

namespace valmorin {

CommandAnswer open_link_command(const ManagedState& state, std::string_view destination) {
  auto address = link_url(destination);
  if (!address) return fail("Destination inconnue");
  // The opener is not waited for: a browser that fails after it started goes unnoticed.
  if (auto opened = state.open_web_address(*address); !opened) {
    return fail("Impossible d’ouvrir le navigateur : " + opened.error());
  }
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
