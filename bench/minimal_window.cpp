// The reference for window_start_bench: the least a WebKitGTK program does to
// show the same built-in page and answer one call from it. Once the page has
// loaded it runs the same call as the launcher's run and prints the same line.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "config/serve_web_file.h"
#include "config/web_files.h"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  auto served = valmorin::serve_web_file(valmorin::UI_ASSETS, webkit_uri_scheme_request_get_path(request));
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body is copied into a GBytes and handed over as a memory stream with its exact length and
  // content type; the local references are dropped once the request has the stream.
  GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(served->body.size()),
                                   served->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Replies to every message on the valmorin channel with the same text, whatever it asks; returning
// TRUE tells WebKit the reply has been given.
gboolean answer(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
  return TRUE;
}

void finished(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // window_start_bench waits for this prefix and looks for PASS; the flush gets the line to its
  // pipe at once, and quitting the loop ends the process.
  std::printf("valmorin-test-verdict: %s\n", error == nullptr ? "PASS" : error->message);
  std::fflush(stdout);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  gtk_main_quit();
}

void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Earlier load events arrive first, so the call waits for the finished load.
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The body runs as an async function, so it may await the reply from answer; a length of -1
  // means the text ends at its NUL, and finished receives the outcome.
  webkit_web_view_call_async_javascript_function(
      view, "await window.webkit.messageHandlers.valmorin.postMessage({kind: 'invoke', cmd: 'twins_status'});", -1,
      nullptr, nullptr, nullptr, nullptr, finished, nullptr);
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  // The scheme and the message handler exist before the page loads, so its first request and first
  // message have a receiver; the signal detail must match the handler's name.
  webkit_web_context_register_uri_scheme(context, "valmorin", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::valmorin", G_CALLBACK(answer), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "valmorin", nullptr);
  // The launcher's one engine setting that changes the work of drawing.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(loaded), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "valmorin://app/index.html");
  gtk_widget_show_all(window);
  // Runs until finished quits it after the one call.
  gtk_main();
  return 0;
}
