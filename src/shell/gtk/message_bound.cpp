#include "shell/gtk/message_bound.h"

#include "shell/gtk/gobject_ptr.h"

namespace valmorin {

namespace {

// At least as many bytes as the JSON text of the value: a text has its
// length and quotes (a UTF-16 unit is one byte or more in UTF-8), an array
// two characters an item, a key its quotes and colon. Large arrays are not
// walked: their length alone is what a hostile message inflates.
constexpr const char* LOWER_BOUND_SCRIPT = R"((function (message) {
  var total = 0;
  (function add(value, depth) {
    if (typeof value === "string") {
      total += value.length + 2;
    } else if (Array.isArray(value)) {
      total += 2 * value.length + 1;
      if (depth < 4 && value.length <= 64) value.forEach(function (item) { add(item, depth + 1); });
    } else if (value !== null && typeof value === "object") {
      total += 2;
      if (depth < 4) {
        Object.keys(value).forEach(function (key) { total += key.length + 3; add(value[key], depth + 1); });
      }
    } else {
      total += 1;
    }
  })(message, 0);
  return total;
}))";

}  // namespace

bool may_be_within_message_bound(JSCValue* message) {
  JSCContext* context = jsc_value_get_context(message);
  const GObjectPtr<JSCValue> lower_bound(jsc_context_evaluate(context, LOWER_BOUND_SCRIPT, -1));
  if (!lower_bound || !jsc_value_is_function(lower_bound.get())) {
    jsc_context_clear_exception(context);
    return true;
  }
  const GObjectPtr<JSCValue> bytes(
      jsc_value_function_call(lower_bound.get(), JSC_TYPE_VALUE, message, G_TYPE_NONE));
  const bool counted = bytes && jsc_value_is_number(bytes.get()) && jsc_context_get_exception(context) == nullptr;
  jsc_context_clear_exception(context);
  return !counted || jsc_value_to_double(bytes.get()) <= static_cast<double>(MAX_PAGE_MESSAGE_BYTES);
}

}  // namespace valmorin
