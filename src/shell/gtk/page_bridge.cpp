#include <memory>
#include <string>

#include "common/json_writer.h"
#include "config/page_grants.h"
#include "shell/gtk/gtk_shell_impl.h"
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

void start_window_drag(GtkShell::Impl& shell) {
  const ButtonPress press = shell.last_press;
  if (press.button == 0 || shell.window_widget == nullptr) return;
  gtk_window_begin_move_drag(GTK_WINDOW(shell.window_widget), static_cast<gint>(press.button), press.x_root,
                             press.y_root, press.time);
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

std::string page_window_label(GtkShell::Impl& shell) {
  std::lock_guard lock(shell.windows_mutex);
  return shell.main_window ? shell.main_window->label() : std::string();
}

void run_shell_operation(GtkShell::Impl& shell, const std::string& op, const nlohmann::json& args,
                         const CallReply& reply) {
  const char* uri = shell.view == nullptr ? nullptr : webkit_web_view_get_uri(shell.view);
  if (auto granted = check_granted(page_window_label(shell), uri != nullptr && is_own_origin(uri), op); !granted) {
    reply.reject(granted.error());
    return;
  }
  auto* window = GTK_WINDOW(shell.window_widget);
  if (op == "window.minimize") {
    gtk_window_iconify(window);
  } else if (op == "window.toggle_maximize") {
    toggle_maximize(window);
  } else if (op == "window.start_dragging") {
    start_window_drag(shell);
  } else if (op == "window.close") {
    // Outside this signal: the close may destroy the view that sent it.
    gtk::queue_on_main([&shell] {
      if (shell.window_widget != nullptr && shell.close_may_proceed()) gtk_widget_destroy(shell.window_widget);
    });
  } else if (op == "event.listen" || op == "event.unlisten") {
    // Every event goes to the page, whose script keeps the listeners.
  } else if (op.starts_with("dialog.") && !shell.handlers.dialogs) {
    reply.reject("Les boîtes de dialogue ne sont pas disponibles.");
    return;
  } else if (op == "dialog.message") {
    show_message_box(shell, args, reply);
    return;
  } else if (op == "dialog.open" || op == "dialog.save") {
    show_file_picker(shell, args, op == "dialog.save", reply);
    return;
  } else {
    reply.reject("Opération non prise en charge par le launcher : " + op);
    return;
  }
  reply.resolve(nullptr);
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
