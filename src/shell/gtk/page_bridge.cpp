#include <memory>
#include <string>

#include "common/json_writer.h"
#include "shell/gtk/shell_operations.h"
#include "shell/gtk/main_thread.h"

namespace valmorin {

namespace {

// The page's promise, kept until the answer comes. Released on the main
// thread only: the script context must not be unreferenced elsewhere.
struct PendingReply {
  ScriptMessageReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

// The page API settles with {"ok": answer} or {"error": "text"} and rejects
// with the plain text.
std::string settlement(const Result<std::string>& answer) {
  return answer ? "{\"ok\":" + *answer + "}" : "{\"error\":" + json_string_literal(answer.error()) + "}";
}

CallReply make_call_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<std::unique_ptr<PendingReply>>(std::make_unique<PendingReply>(
      PendingReply{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)), add_ref(context)}));
  return CallReply([pending](Result<std::string> answer) {
    // The sink runs once; the pending reply moves into the main-thread work,
    // which is its only owner from here on.
    std::shared_ptr<PendingReply> taken = std::move(*pending);
    gtk::run_on_main([taken = std::move(taken), text = settlement(answer)] {
      GObjectPtr<JSCValue> value(jsc_value_new_string(taken->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(taken->reply.get(), value.get());
    });
  });
}

void run_message(GtkShell::Impl& shell, const nlohmann::json& message, const CallReply& reply) {
  const auto kind = message.find("kind");
  const auto args_it = message.find("args");
  const nlohmann::json args = args_it == message.end() ? nlohmann::json::object() : *args_it;
  if (kind != message.end() && *kind == "invoke" && message.contains("cmd") && message["cmd"].is_string()) {
    const std::string name = message["cmd"];
    const bool handled =
        shell.handlers.command && shell.handlers.command(*shell.owner, CommandCall{name, args, reply});
    if (!handled) reply.reject("Commande inconnue : " + name);
  } else if (kind != message.end() && *kind == "shell" && message.contains("op") && message["op"].is_string()) {
    run_shell_operation(shell, message["op"], args, reply);
  } else {
    reply.reject("Message illisible pour le launcher.");
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* script_reply,
                    gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  CallReply reply = make_call_reply(script_reply, jsc_value_get_context(value));
  GCharPtr text(jsc_value_to_json(value, 0));
  nlohmann::json message = text ? nlohmann::json::parse(text.get(), nullptr, false) : nlohmann::json();
  if (!message.is_object()) {
    reply.reject("Message illisible pour le launcher.");
  } else {
    run_message(shell, message, reply);
  }
  return TRUE;  // answered now or later, exactly once
}

}  // namespace

void connect_page_bridge(GtkShell::Impl& shell, WebKitUserContentManager* content) {
  // The signal first: a handler registered without it answers nothing.
  g_signal_connect(content, "script-message-with-reply-received::valmorin", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "valmorin", nullptr);
}

}  // namespace valmorin
