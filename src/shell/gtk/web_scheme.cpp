#include <gio/gio.h>

#include <memory>
#include <string>

#include "config/serve_web_file.h"
#include "shell/gtk/gtk_shell_impl.h"

namespace valmorin {

namespace {

constexpr std::string_view OWN_HOST_PREFIX = "valmorin://app/";

void finish_not_found(WebKitURISchemeRequest* request, const std::string& text) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void free_body(gpointer body) { delete static_cast<std::string*>(body); }

}  // namespace

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // Only the page's own host is served; the scheme has no other.
  if (uri.substr(0, OWN_HOST_PREFIX.size()) != OWN_HOST_PREFIX && uri != "valmorin://app") {
    finish_not_found(request, "adresse inconnue");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_web_file(*shell.context.web_files, path == nullptr ? "" : path);
  if (!served) {
    finish_not_found(request, served.error());
    return;
  }
  auto body = std::make_unique<std::string>(std::move(served->body));
  const gsize size = body->size();
  const char* bytes = body->data();
  GBytes* owned = g_bytes_new_with_free_func(bytes, size, free_body, body.release());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(owned));
  g_bytes_unref(owned);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace valmorin
