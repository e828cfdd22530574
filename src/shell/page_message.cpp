#include "shell/page_message.h"

#include "common/json_generic.h"

namespace valmorin {

namespace {

// At least the number of values beyond the first: a value inside an array or
// an object follows its opening bracket or a comma. Counted on the bytes, so a
// message of many small values is refused before any of them is built.
std::size_t values_after_the_first(std::string_view text) {
  std::size_t count = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' || c == '[' || c == '{') {
      ++count;
    }
  }
  return count;
}

}  // namespace

Result<WipingJson> read_page_message(std::string_view text) {
  if (text.size() > MAX_PAGE_MESSAGE_BYTES) return fail(PAGE_MESSAGE_TOO_LARGE);
  if (values_after_the_first(text) >= MAX_PAGE_MESSAGE_VALUES) return fail(PAGE_MESSAGE_TOO_COMPLEX);
  try {
    auto message = read_wiping_json(text);
    if (!message || !message->is_object()) return fail(PAGE_MESSAGE_UNREADABLE);
    return std::move(*message);
  } catch (const std::exception&) {
    // Out of memory while reading it: the call is refused, the window lives on.
    return fail(PAGE_MESSAGE_UNREADABLE);
  }
}

}  // namespace valmorin
