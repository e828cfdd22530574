#include <cstdio>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "shell/gtk/gtk_shell_impl.h"

namespace valmorin {

// For the real-window tests: VALMORIN_TEST_SCRIPT names a local file whose
// text runs in the page as the body of an async function (of callKey, the
// key the page's calls carry in this run) once the page has
// loaded. Its result is the verdict, printed on the standard output; the
// launcher then ends with 0 when the verdict starts with "PASS", else 1.
// Meanwhile the script may name a step it has reached with
// window.webkit.messageHandlers.valmorinTestStep.postMessage(text), printed
// as "valmorin-test-step: text", so that a test can act on it.
// Without the variable nothing happens.

namespace {

constexpr const char* TEST_SCRIPT_VARIABLE = "VALMORIN_TEST_SCRIPT";
constexpr const char* STEP_HANDLER = "valmorinTestStep";

void on_step(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  std::printf("valmorin-test-step: %s\n", text ? text.get() : "");
  std::fflush(stdout);
}

void report_verdict(GtkShell::Impl& shell, const std::string& verdict) {
  std::printf("valmorin-test-verdict: %s\n", verdict.c_str());
  std::fflush(stdout);
  shell.owner->exit(verdict.rfind("PASS", 0) == 0 ? 0 : 1);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  if (error != nullptr) {
    GErrorPtr owned(error);
    report_verdict(shell, std::string("FAIL: ") + owned->message);
    return;
  }
  GCharPtr text(jsc_value_to_string(value.get()));
  report_verdict(shell, text ? text.get() : "FAIL: no verdict");
}

}  // namespace

void run_test_script_if_named(GtkShell::Impl& shell) {
  const auto path = platform::environment_variable(TEST_SCRIPT_VARIABLE);
  if (!path || path->empty()) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(shell.view);
  g_signal_connect(content, "script-message-received::valmorinTestStep", G_CALLBACK(on_step), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, STEP_HANDLER);
  describe_dialogs_for_tests();
  std::printf("valmorin-test: page loaded\n");
  std::fflush(stdout);
  auto script = platform::read_whole_file(*path);
  if (!script) {
    report_verdict(shell, "FAIL: " + script.error());
    return;
  }
  // The script may call as a page that skips the page API would, with the
  // key of the run (callKey), which no page script can learn.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "callKey", "s", page_call_key().c_str());
  webkit_web_view_call_async_javascript_function(shell.view, script->c_str(), static_cast<gssize>(script->size()),
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 on_script_done, &shell);
}

}  // namespace valmorin
