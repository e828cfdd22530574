#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/json_generic.h"
#include "common/json_writer.h"
#include "common/wiping_json.h"
#include "shell/gtk/shell_operations.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/message_bound.h"

namespace valmorin {

namespace {

// The page's promise, kept until the answer comes. Released on the main
// thread only: the script context must not be unreferenced elsewhere.
struct PendingReply {
  ScriptMessageReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

// The engine's JSON text of a message: it may hold a password, so it is
// wiped before it is released, on every path.
struct WipeAndFree {
  void operator()(char* text) const {
    wipe_memory(text, std::strlen(text));
    g_free(text);
  }
};
using MessageText = std::unique_ptr<char, WipeAndFree>;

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
      // From its bytes and length: a large answer (a picture's pixels) is
      // read once, not scanned for its end first.
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      GObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(taken->context.get(), bytes));
      g_bytes_unref(bytes);
      webkit_script_message_reply_return_value(taken->reply.get(), value.get());
    });
  });
}

// The text member `key`, or none.
const WipingString* text_member(const WipingJson& message, const char* key) {
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? &it->get_ref<const WipingString&>() : nullptr;
}

// A command's arguments move into the call: the dispatcher takes a password
// out of them, and no other copy of them is made.
void run_message(GtkShell::Impl& shell, WipingJson& message, const CallReply& reply) {
  const WipingString* kind = text_member(message, "kind");
  const auto args_it = message.find("args");
  WipingJson args = args_it == message.end() ? WipingJson::object() : std::move(*args_it);
  const WipingString* cmd = text_member(message, "cmd");
  const WipingString* op = text_member(message, "op");
  if (kind != nullptr && *kind == "invoke" && cmd != nullptr) {
    const std::string name(*cmd);
    const bool handled =
        shell.handlers.command && shell.handlers.command(*shell.owner, CommandCall{name, std::move(args), reply});
    if (!handled) reply.reject("Commande inconnue : " + name);
  } else if (kind != nullptr && *kind == "shell" && op != nullptr) {
    // The shell's own operations carry no secret.
    run_shell_operation(shell, std::string(*op), nlohmann::json(args), reply);
  } else {
    reply.reject("Message illisible pour le launcher.");
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* script_reply,
                    gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  CallReply reply = make_call_reply(script_reply, jsc_value_get_context(value));
  if (!may_be_within_message_bound(value)) {
    reply.reject(PAGE_MESSAGE_TOO_LARGE);
    return TRUE;
  }
  try {
    WipingJson message;
    {
      // Read by the shared reader: the JSON library's parser would leave a
      // password's raw text in a buffer of its own, unwiped.
      const MessageText text(jsc_value_to_json(value, 0));
      if (text && std::strlen(text.get()) > MAX_PAGE_MESSAGE_BYTES) {
        reply.reject(PAGE_MESSAGE_TOO_LARGE);
        return TRUE;
      }
      if (text) {
        if (auto read = read_wiping_json(text.get()); read) message = std::move(*read);
      }
    }
    if (!message.is_object()) {
      reply.reject("Message illisible pour le launcher.");
    } else {
      run_message(shell, message, reply);
    }
  } catch (const std::exception&) {
    // Out of memory while reading it: the call is refused, the window lives on.
    reply.reject("Message illisible pour le launcher.");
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
