/*
 * Answers the page's app information queries and its event operations. App queries read the
 * shell's context or fixed values. Listener names are validated by event_name and kept in
 * shell.app_listeners. listen only validates the name and unlisten does nothing, because the
 * page's script keeps its own listeners. emit and emit_to pass the event name and the payload as
 * JSON text to shell.owner->emit, and emit_to does so only when the target is this page's own
 * label.
 */
#include <string>

#include "shell/gtk/shell_operations.h"

namespace valmorin {

namespace {

// Letters, digits and "-", "/", ":", "_", as the page's own event names.
bool is_event_name(const std::string& name) {
  // An empty name is refused.
  if (name.empty()) return false;
  // Checked byte by byte, so every byte of a multibyte UTF-8 character fails g_ascii_isalnum:
  // "app:ready" passes, while "a b" and accented names fail.
  for (const char c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

Result<std::string> event_name(const OperationArgs& args) {
  auto name = args.text("event");
  if (!name) return name;
  // The bad name is echoed in the error message.
  if (!is_event_name(*name)) return fail("Nom d’événement invalide : " + *name);
  return name;
}

std::string payload_text(const OperationArgs& args) {
  // Compact output with no ASCII escaping; invalid UTF-8 is replaced instead of making dump throw.
  return args.value("payload").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The target of emit_to: a label, or an object whose "label" is one.
Result<std::string> target_label(const OperationArgs& args) {
  const nlohmann::json& target = args.value("target");
  // A bare string is taken as the label; {"label": "main"} also gives "main".
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object() && target.contains("label") && target["label"].is_string()) {
    return target["label"].get<std::string>();
  }
  // A null target falls back to args.text, whose value or error is returned as is.
  if (target.is_null()) return args.text("target");
  // Numbers, arrays, and objects without a string "label" are refused.
  return fail("Opération " + std::string(args.operation()) + " : argument « target » invalide (libellé attendu)");
}

}  // namespace

OperationAnswer app_name(GtkShell::Impl& shell, const OperationArgs&) {
  return nlohmann::ordered_json(std::string(shell.context.package.name));
}

OperationAnswer app_version(GtkShell::Impl& shell, const OperationArgs&) {
  return nlohmann::ordered_json(std::string(shell.context.identity.version));
}

OperationAnswer app_identifier(GtkShell::Impl& shell, const OperationArgs&) {
  return nlohmann::ordered_json(std::string(shell.context.identity.identifier));
}

OperationAnswer app_shell_version(GtkShell::Impl&, const OperationArgs&) {
  // The shell is the engine it runs on: its version is the engine's.
  return nlohmann::ordered_json(std::to_string(webkit_get_major_version()) + "." +
                                std::to_string(webkit_get_minor_version()) + "." +
                                std::to_string(webkit_get_micro_version()));
}

OperationAnswer app_bundle_type(GtkShell::Impl&, const OperationArgs&) {
  // Run from its build, not from an installed package.
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer app_supports_multiple_windows(GtkShell::Impl&, const OperationArgs&) {
  return nlohmann::ordered_json(true);
}

OperationAnswer app_register_listener(GtkShell::Impl& shell, const OperationArgs& args) {
  auto name = event_name(args);
  if (!name) return std::move(name).take_error();
  // Only validated names are stored; app_remove_listener takes them out by the same name.
  shell.app_listeners.insert(*name);
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer app_remove_listener(GtkShell::Impl& shell, const OperationArgs& args) {
  auto name = event_name(args);
  if (!name) return std::move(name).take_error();
  shell.app_listeners.erase(*name);
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer event_listen(GtkShell::Impl&, const OperationArgs& args) {
  // Every event goes to the page, whose script keeps the listeners.
  auto name = event_name(args);
  // The name is validated and then discarded; nothing is stored.
  if (!name) return std::move(name).take_error();
  return nlohmann::ordered_json(nullptr);
}

// Takes no arguments and validates nothing.
OperationAnswer event_unlisten(GtkShell::Impl&, const OperationArgs&) { return nlohmann::ordered_json(nullptr); }

OperationAnswer event_emit(GtkShell::Impl& shell, const OperationArgs& args) {
  auto name = event_name(args);
  if (!name) return std::move(name).take_error();
  // Sent to the page whether or not a listener was registered for the name.
  shell.owner->emit(*name, payload_text(args));
  return nlohmann::ordered_json(nullptr);
}

OperationAnswer event_emit_to(GtkShell::Impl& shell, const OperationArgs& args) {
  // The target is checked before the name, so a bad target is the error reported when both are
  // wrong.
  auto label = target_label(args);
  if (!label) return std::move(label).take_error();
  auto name = event_name(args);
  if (!name) return std::move(name).take_error();
  // The page's window and view are the only targets; another one has no listener.
  if (*label == shell.record->label) shell.owner->emit(*name, payload_text(args));
  return nlohmann::ordered_json(nullptr);
}

}  // namespace valmorin
