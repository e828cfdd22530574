#include "common/wiping_json.h"

namespace valmorin {

// Swapping with an empty temporary hands the old block to the temporary, which frees it through
// the wiping allocator.
void wipe_json_string(WipingJson& value) {
  if (!value.is_string()) return;
  auto& text = value.get_ref<WipingString&>();
  wipe_memory(text.data(), text.capacity());
  WipingString().swap(text);
}

}  // namespace valmorin
