/*
 * Serves the custom scheme's requests. Each request's host is checked first, page calls are handed
 * to answer_if_page_call, and any other path is looked up among the web files. The file's bytes
 * are then cut to the range named in the Range header and answered with a status, type, length and
 * range headers, as a web server would. The helpers above finish a request as not found, read the
 * Range header and name each status. bytes_taking gives a string's storage to a GBytes without a
 * copy.
 */
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "config/serve_web_file.h"
#include "shell/byte_range.h"
#include "shell/gtk/gtk_shell_impl.h"

namespace valmorin {

namespace {

constexpr std::string_view OWN_HOST_PREFIX = "valmorin://app/";

// Ends the request with a GIO not-found error whose message is the given text.
void finish_not_found(WebKitURISchemeRequest* request, const std::string& text) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Gives the raw Range header value, or none when the request has no headers or no Range header.
// Reading the ranges inside it is left to answer_byte_range.
std::optional<std::string_view> range_of(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = headers == nullptr ? nullptr : soup_message_headers_get_one(headers, "Range");
  if (range == nullptr) return std::nullopt;
  return std::string_view(range);
}

// Only 206 and 416 get their own reason phrase; any other status, 200 included, is called OK.
const char* reason_of(int status) {
  switch (status) {
    case 206: return "Partial Content";
    case 416: return "Range Not Satisfiable";
    default: return "OK";
  }
}

}  // namespace

// Moves the string to the heap and makes a GBytes over its buffer. The free function deletes the
// string when the bytes' last reference goes. The buffer does not move, since the string itself is
// not touched after data() is read.
GBytesPtr bytes_taking(std::string text) {
  auto owned = std::make_unique<std::string>(std::move(text));
  const char* bytes = owned->data();
  const gsize size = owned->size();
  return GBytesPtr(g_bytes_new_with_free_func(
      bytes, size, [](gpointer held) { const std::unique_ptr<std::string> released(static_cast<std::string*>(held)); },
      owned.release()));
}

// Answered as a web server answers, with the length and byte ranges: the
// media engine streams a file only from such an answer, and asks for a range
// again at each seek and loop.
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // Only the page's own host is served; the scheme has no other.
  if (uri.substr(0, OWN_HOST_PREFIX.size()) != OWN_HOST_PREFIX && uri != "valmorin://app") {
    finish_not_found(request, "adresse inconnue");
    return;
  }
  // A page call answered there has finished the request; only other requests go on to file
  // serving.
  if (answer_if_page_call(shell, request)) return;
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as the empty path.
  auto served = serve_web_file(*shell.context.web_files, path == nullptr ? "" : path);
  if (!served) {
    finish_not_found(request, served.error());
    return;
  }
  const ByteRangeAnswer range = answer_byte_range(range_of(request), served->body.size());
  const GBytesPtr whole = bytes_taking(std::move(served->body));
  // The part shares the whole file's bytes.
  GBytesPtr sent(g_bytes_new_from_bytes(whole.get(), range.offset, range.length));
  // The stream reads only the range's slice, and the response's length is that slice's length.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(sent.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(range.length)));
  webkit_uri_scheme_response_set_status(response.get(), range.status, reason_of(range.status));
  webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(range.length).c_str());
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  // Content-Range is sent only when answer_byte_range produced one.
  if (!range.content_range.empty()) soup_message_headers_replace(headers, "Content-Range", range.content_range.c_str());
  // The response owns the headers from here on.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace valmorin
