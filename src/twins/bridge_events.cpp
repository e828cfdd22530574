/*
 * Routes a decoded bridge event by its event name, through a small table, to one handler that
 * changes the shared twin state. A ready event marks the state ready, and a state event replaces
 * the sessions and active slot. Fatal and error events set the failure text, and an ack sets or
 * clears the error for the current request. Anything malformed is ignored.
 */
#include "twins/bridge_events.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/json_reader.h"
#include "common/json_writer.h"

namespace valmorin {

namespace {

// Both sessions, slot 0 then slot 1, each read strictly, or none.
std::optional<std::vector<Session>> reported_sessions(const nlohmann::json& event) {
  auto found = event.find("sessions");
  if (found == event.end() || !found->is_array()) return std::nullopt;
  // The generic value is written back and read by the record reader, so the
  // sessions meet the same strict rules as every other record.
  auto sessions = read_json<std::vector<Session>>(write_json_compact(*found));
  // Exactly two sessions in slot order are required; a report with one session, or with the slots
  // swapped, is dropped whole.
  if (!sessions || sessions->size() != 2 || (*sessions)[0].slot != 0 || (*sessions)[1].slot != 1) {
    return std::nullopt;
  }
  return std::move(*sessions);
}

std::uint8_t reported_active(const nlohmann::json& event) {
  auto found = event.find("active");
  if (found == event.end() || !found->is_number_unsigned()) return 0;
  const auto slot = found->get<std::uint64_t>();
  // An active slot out of range falls back to 0: 1 stays 1, while 2 or 7 becomes 0, as do a
  // missing or signed value.
  return slot < 2 ? static_cast<std::uint8_t>(slot) : 0;
}

void apply_state(TwinsShared& shared, const nlohmann::json& event) {
  auto sessions = reported_sessions(event);
  // Without valid sessions the active slot is not read either, so the two always change together.
  if (!sessions) return;
  shared.state.sessions = std::move(*sessions);
  shared.state.active = reported_active(event);
}

std::string_view refusal_text(const nlohmann::json& event) {
  auto code = event.find("error");
  if (code != event.end() && code->is_string()) {
    const auto& text = code->get_ref<const std::string&>();
    if (text == "session-still-running") return SESSION_STILL_RUNNING_TEXT;
    if (text == "session-already-open") return SESSION_ALREADY_OPEN_TEXT;
  }
  // Any other or missing code gets the generic text.
  return ACTION_UNAVAILABLE_TEXT;
}

void apply_ack(TwinsShared& shared, const nlohmann::json& event) {
  // An ack whose source is the client is ignored.
  if (auto source = event.find("source"); source != event.end() && is_client_source(*source)) return;
  auto id = event.find("id");
  // Only the ack of the latest request counts; one carrying an earlier id is stale and dropped.
  if (id == event.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() != shared.request_id) return;
  auto ok = event.find("ok");
  if (ok == event.end() || !ok->is_boolean()) return;
  // A success clears the error, and a refusal replaces it with the text for its code.
  shared.state.error = ok->get<bool>() ? std::string() : std::string(refusal_text(event));
}

void apply_failure(TwinsShared& shared, const nlohmann::json&) { shared.state.error = CLIENT_FAILED_TEXT; }

// Nothing in these handlers sets ready back to false.
void apply_ready(TwinsShared& shared, const nlohmann::json&) { shared.state.ready = true; }

struct EventRule {
  std::string_view name;
  void (*apply)(TwinsShared&, const nlohmann::json&);
};

constexpr EventRule EVENT_RULES[] = {
    {"ready", apply_ready}, {"state", apply_state}, {"fatal", apply_failure},
    {"error", apply_failure}, {"ack", apply_ack},
};

}  // namespace

bool is_client_source(const nlohmann::json& value) {
  return value.is_string() && value.get_ref<const std::string&>() == "client";
}

void apply_bridge_event(TwinsShared& shared, const nlohmann::json& event) {
  if (!event.is_object()) return;
  auto name = event.find("event");
  if (name == event.end() || !name->is_string()) return;
  for (const EventRule& rule : EVENT_RULES) {
    // The first rule whose name matches handles the event; a name with no rule changes nothing.
    if (rule.name == name->get_ref<const std::string&>()) return rule.apply(shared, event);
  }
}

}  // namespace valmorin
