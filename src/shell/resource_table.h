#pragma once
// The resources a page holds by number (images, menus and their items, tray
// icons) until it releases them. Used on the main thread only.
#include <map>
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/operation_args.h"

namespace valmorin {

class Resource {
 public:
  virtual ~Resource() = default;
  // What the page calls this kind of resource, for error texts.
  virtual const char* kind_name() const = 0;
};

class ResourceTable {
 public:
  // Numbers start at 1 and are never given twice in a run.
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource of that number when it is of the kind asked for.
  template <class T>
  Result<std::shared_ptr<T>> get(ResourceId id) const {
    auto it = resources_.find(id);
    if (it == resources_.end()) return fail(unknown_text(id));
    auto typed = std::dynamic_pointer_cast<T>(it->second);
    if (!typed) return fail(wrong_kind_text(id, it->second->kind_name()));
    return typed;
  }

  // The number the resource is held under, or 0.
  ResourceId id_of(const Resource* resource) const;

  // Drops the page's hold; whatever still uses the resource keeps it alive.
  Result<void> release(ResourceId id);

  std::size_t size() const { return resources_.size(); }

 private:
  static std::string unknown_text(ResourceId id);
  static std::string wrong_kind_text(ResourceId id, const char* kind);

  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_ = 1;
};

}  // namespace valmorin
