#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "common/json_writer.h"
#include "common/wiping_json.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/shell_operations.h"
#include "shell/page_message.h"

namespace valmorin {

namespace {

// The page's calls come as POST bodies to this address of its own origin:
// the engine builds no script value of them in the launcher's process, and
// an answer given minutes later holds nothing of the engine's script side.
constexpr std::string_view CALL_PATH = "/launcher-call";
// A message this short is read where it comes, in well under a millisecond;
// a longer one on the reading thread, so that the window answers meanwhile.
constexpr std::size_t READ_AT_ONCE_BYTES = 64 * 1024;
constexpr std::size_t BODY_PIECE = 64 * 1024;
// What one turn of the main loop reads of a body: about a millisecond.
constexpr std::size_t BODY_SLICE = 1024 * 1024;
// The page API script's stand-in for the key of this run, and the header
// that carries the key.
constexpr std::string_view CALL_KEY_PLACEHOLDER = "@PAGE_CALL_KEY@";
constexpr const char* CALL_KEY_HEADER = "Valmorin-Call-Key";

}  // namespace

// Only the page API wrapper knows it, and it sends only texts. The engine
// crashes the launcher when asked for a body that holds a blob, which any
// page script could send to the address: such a call is refused from its
// headers, before its body is asked for.
const std::string& page_call_key() {
  static const std::string key = [] {
    std::random_device source;
    std::string text;
    for (int i = 0; i < 4; ++i) {
      char piece[9];
      std::snprintf(piece, sizeof piece, "%08x", static_cast<unsigned>(source()));
      text += piece;
    }
    return text;
  }();
  return key;
}

namespace {

bool carries_call_key(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers == nullptr ? nullptr : soup_message_headers_get_one(headers, CALL_KEY_HEADER);
  return key != nullptr && key == page_call_key();
}

// The page API settles with {"ok": answer} or {"error": "text"} and rejects
// with the plain text.
std::string settlement(const Result<std::string>& answer) {
  return answer ? "{\"ok\":" + *answer + "}" : "{\"error\":" + json_string_literal(answer.error()) + "}";
}

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

CallReply make_call_reply(WebKitURISchemeRequest* request) {
  auto pending = std::make_shared<RequestPtr>(add_ref(request));
  return CallReply([pending](Result<std::string> answer) {
    // The sink runs once; the request moves into the main-thread work, which
    // releases it there, as the engine's objects ask.
    auto taken = std::make_shared<RequestPtr>(std::move(*pending));
    gtk::run_on_main([taken, text = settlement(answer)]() mutable {
      const auto length = static_cast<gint64>(text.size());
      const GBytesPtr bytes = bytes_taking(std::move(text));
      const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
      webkit_uri_scheme_request_finish(taken->get(), stream.get(), length, "application/json");
      taken->reset();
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
    reply.reject(PAGE_MESSAGE_UNREADABLE);
  }
}

// Main thread.
void run_read_message(GtkShell::Impl& shell, Result<WipingJson>& message, const CallReply& reply) {
  if (!message) {
    reply.reject(message.error());
    return;
  }
  try {
    run_message(shell, *message, reply);
  } catch (const std::exception&) {
    // Out of memory while taking its arguments: refused, the window lives on.
    reply.reject(PAGE_MESSAGE_UNREADABLE);
  }
}

// A whole body: a short one is read at once, a long one on the reading
// thread, so that the window answers meanwhile.
void take_body(GtkShell::Impl& shell, WipingString body, const CallReply& reply) {
  if (body.size() <= READ_AT_ONCE_BYTES) {
    auto message = read_page_message(body);
    run_read_message(shell, message, reply);
    return;
  }
  auto text = std::make_shared<WipingString>(std::move(body));
  const bool taken = shell.message_reading.post([&shell, text, reply]() mutable {
    auto message = std::make_shared<Result<WipingJson>>(read_page_message(*text));
    text.reset();
    gtk::run_on_main([&shell, message, reply] { run_read_message(shell, *message, reply); });
  });
  if (!taken) reply.reject(PAGE_MESSAGES_WAITING);
}

// One call's body as it is read, into a wiping buffer (passwords travel in
// messages), a slice at each turn of the main loop: the engine's stream is
// read there only, and the loop answers other calls between slices.
struct BodyReading {
  GtkShell::Impl& shell;
  CallReply reply;
  GObjectPtr<GInputStream> stream;
  WipingString text;
};

// A body that turns out longer than the bound is refused without reading
// more than one byte past it.
void read_slice(const std::shared_ptr<BodyReading>& reading) {
  WipingString& text = reading->text;
  const std::size_t slice_end = text.size() + BODY_SLICE;
  while (text.size() < slice_end) {
    const std::size_t at = text.size();
    if (at > MAX_PAGE_MESSAGE_BYTES) {
      reading->reply.reject(PAGE_MESSAGE_TOO_LARGE);
      return;
    }
    const std::size_t wanted = std::min(BODY_PIECE, MAX_PAGE_MESSAGE_BYTES + 1 - at);
    text.resize(at + wanted);
    GError* error = nullptr;
    const gssize got = g_input_stream_read(reading->stream.get(), text.data() + at, wanted, nullptr, &error);
    if (got < 0) {
      const GErrorPtr owned(error);
      reading->reply.reject(PAGE_MESSAGE_UNREADABLE);
      return;
    }
    text.resize(at + static_cast<std::size_t>(got));
    if (got == 0) {
      take_body(reading->shell, std::move(text), reading->reply);
      return;
    }
  }
  gtk::queue_on_main([reading] { read_slice(reading); });
}

void answer_page_call(GtkShell::Impl& shell, WebKitURISchemeRequest* request) {
  const CallReply reply = make_call_reply(request);
  if (!carries_call_key(request)) {
    reply.reject(PAGE_MESSAGE_UNREADABLE);
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const goffset declared = headers == nullptr ? 0 : soup_message_headers_get_content_length(headers);
  if (declared > static_cast<goffset>(MAX_PAGE_MESSAGE_BYTES)) {
    reply.reject(PAGE_MESSAGE_TOO_LARGE);
    return;
  }
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) {
    take_body(shell, WipingString(), reply);
    return;
  }
  auto reading = std::make_shared<BodyReading>(BodyReading{shell, reply, std::move(stream), WipingString()});
  if (declared > 0) reading->text.reserve(static_cast<std::size_t>(declared));
  read_slice(reading);
}

}  // namespace

std::string with_page_call_key(std::string_view script) {
  std::string text(script);
  if (const auto at = text.find(CALL_KEY_PLACEHOLDER); at != std::string::npos) {
    text.replace(at, CALL_KEY_PLACEHOLDER.size(), page_call_key());
  }
  return text;
}

bool answer_if_page_call(GtkShell::Impl& shell, WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") return false;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && std::string_view(path) == CALL_PATH) {
    answer_page_call(shell, request);
  } else {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "adresse inconnue"));
    webkit_uri_scheme_request_finish_error(request, error.get());
  }
  return true;
}

}  // namespace valmorin
