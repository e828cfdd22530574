/*
 * Keeps each resource under a number from a counter, in an ordered map. The map's shared pointer
 * is the page's hold, so a release erases only that hold.
 */
#include "shell/resource_table.h"

namespace valmorin {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  const ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

// Compares raw pointers over every entry, so the cost grows with the table. A miss returns 0,
// which no held resource has because numbers start at 1.
ResourceId ResourceTable::id_of(const Resource* resource) const {
  for (const auto& [id, held] : resources_) {
    if (held.get() == resource) return id;
  }
  return 0;
}

Result<void> ResourceTable::release(ResourceId id) {
  if (resources_.erase(id) == 0) return fail(unknown_text(id));
  return {};
}

std::string ResourceTable::unknown_text(ResourceId id) { return "Ressource inconnue : " + std::to_string(id); }

std::string ResourceTable::wrong_kind_text(ResourceId id, const char* kind) {
  return "La ressource " + std::to_string(id) + " est " + kind + ", pas ce que l’opération attend";
}

}  // namespace valmorin
