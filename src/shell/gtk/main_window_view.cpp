#include <string>

#include "shell/gtk/gtk_shell_impl.h"

namespace valmorin {

namespace {

constexpr const char* SCHEME = "valmorin";
constexpr std::string_view OWN_ORIGIN = "valmorin://app";

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  return shell.close_may_proceed() ? FALSE : TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  {
    std::lock_guard lock(shell.windows_mutex);
    if (shell.main_window) shell.main_window->forget_gtk_window();
    shell.main_window.reset();
  }
  shell.window_widget = nullptr;
  shell.layout = nullptr;
  shell.menu_bar = nullptr;
  shell.view = nullptr;
  // The main window is the only one: the application ends with it.
  if (!shell.ending) shell.finish(0);
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  shell.last_press = ButtonPress{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time};
  return FALSE;  // the page gets the press too
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  if (event != WEBKIT_LOAD_FINISHED || shell.page_loaded_once) return;
  shell.page_loaded_once = true;
#ifdef VALMORIN_TEST_HOOKS
  run_test_script_if_named(shell);
#endif
}

GdkRGBA to_gdk(const Rgba& colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// Without a compositing window manager GTK cannot draw the frame's shadow:
// the window's decoration becomes a solid 5-pixel resize margin (style class
// solid-csd), which the theme paints light. It keeps its size and its resize
// edges but takes the window's own colour; with a compositor the class goes
// and the shadow comes back.
void paint_window_background(GtkWidget* window, const Rgba& colour) {
  GCharPtr rgba(g_strdup_printf("rgba(%u,%u,%u,%.3f)", colour.red, colour.green, colour.blue, colour.alpha / 255.0));
  GCharPtr css(g_strdup_printf("window { background-color: %s; }\n"
                               ".solid-csd decoration { background-color: %s; border-color: %s; box-shadow: none; }",
                               rgba.get(), rgba.get(), rgba.get()));
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A client-side-decorated window whose title bar is an empty widget: no title
// bar shows, but GTK still draws the system's shadow and thin border around
// the window and gives it its resize edges, which an undecorated window loses.
void use_frame_without_title_bar(GtkWindow* window) {
  GtkWidget* title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  // Themes give a custom title bar a height of its own: nothing of it may show.
  gtk_css_provider_load_from_data(
      provider.get(), "* { min-height: 0; padding: 0; margin: 0; border: 0; background: none; box-shadow: none; }",
      -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(title_bar), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Never shown: GTK gives even an empty shown widget one pixel.
  gtk_widget_set_no_show_all(title_bar, TRUE);
  gtk_window_set_titlebar(window, title_bar);
}

// Maximise and minimise as the record allows them: the window manager is told
// through the window's functions once it has an X window.
void on_realize(GtkWidget* window, gpointer data) {
  const auto& record = *static_cast<const WindowRecord*>(data);
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk == nullptr || (record.maximizable && record.minimizable)) return;
  int functions = GDK_FUNC_ALL;
  if (!record.maximizable) functions |= GDK_FUNC_MAXIMIZE;  // with ALL, a flag takes the function away
  if (!record.minimizable) functions |= GDK_FUNC_MINIMIZE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

// GTK centres the whole X window, whose shadow is deeper below than above:
// once shown, the visible window is moved to the centre of its monitor.
gboolean on_first_map(GtkWidget* window, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<GtkShell::Impl*>(data);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_map), data);
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk == nullptr || shell.layout == nullptr) return FALSE;
  int origin_x = 0, origin_y = 0, inset_x = 0, inset_y = 0;
  gdk_window_get_origin(gdk, &origin_x, &origin_y);
  if (!gtk_widget_translate_coordinates(shell.layout, window, 0, 0, &inset_x, &inset_y)) return FALSE;
  GdkRectangle area{}, shown{};
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gtk_widget_get_display(window), gdk), &area);
  gtk_widget_get_allocation(shell.layout, &shown);
  const int dx = area.x + (area.width - shown.width) / 2 - (origin_x + inset_x);
  const int dy = area.y + (area.height - shown.height) / 2 - (origin_y + inset_y);
  if (dx == 0 && dy == 0) return FALSE;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  gtk_window_move(GTK_WINDOW(window), x + dx, y + dy);
  return FALSE;
}

GObjectPtr<WebKitUserContentManager> make_content_manager(GtkShell::Impl& shell) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The page API first, then the dialog API, both before the page's scripts.
  for (std::string_view script : shell.context.page_api_scripts) {
    const std::string source = with_page_call_key(script);
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user_script);
    webkit_user_script_unref(user_script);
  }
  return content;
}

GObjectPtr<WebKitSettings> make_settings() {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // Renders the same under Xvfb and saves about 80 MB.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  return settings;
}

}  // namespace

bool is_own_origin(std::string_view uri) {
  if (uri.substr(0, OWN_ORIGIN.size()) != OWN_ORIGIN) return false;
  const std::string_view rest = uri.substr(OWN_ORIGIN.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Something the engine cannot show would become a download.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A form submitted as a navigation would put its fields, a password
  // included, into the address and the history: the page's forms are
  // handled by its scripts, never sent.
  const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
  const bool form_sent = how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || how == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  // A file dropped on the window, a link or a script leading elsewhere, and
  // every new window: refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_own_origin(uri) && !form_sent) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

Result<GObjectPtr<WebKitWebContext>> make_web_context(GtkShell::Impl& shell) {
  if (!shell.local_data_folder) return fail("dossier personnel introuvable (HOME n’est pas défini)");
  const auto base = *shell.local_data_folder / std::string(shell.context.identity.identifier);
  const std::string data_folder = (base / "webview").string();
  const std::string cache_folder = (base / "webview-cache").string();
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_web_context_register_uri_scheme(context.get(), SCHEME, serve_scheme_request, &shell, nullptr);
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

Result<void> open_main_window(GtkShell::Impl& shell) {
  if (shell.context.settings.windows.empty()) return fail("aucune fenêtre n’est décrite");
  const WindowRecord& record = shell.context.settings.windows.front();

  auto web_context = make_web_context(shell);
  if (!web_context) return std::move(web_context).take_error();
  GObjectPtr<WebKitUserContentManager> content = make_content_manager(shell);
  GObjectPtr<WebKitSettings> settings = make_settings();
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(record.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<gint>(record.inner_size.width),
                              static_cast<gint>(record.inner_size.height));
  GdkGeometry limits{};
  limits.min_width = static_cast<gint>(record.min_inner_size.width);
  limits.min_height = static_cast<gint>(record.min_inner_size.height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (record.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (record.decorations) {
    gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
  } else if (record.shadow) {
    use_frame_without_title_bar(GTK_WINDOW(window));
  } else {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  }
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), const_cast<WindowRecord*>(&record));
  gtk_window_set_resizable(GTK_WINDOW(window), record.resizable ? TRUE : FALSE);
  gtk_window_set_deletable(GTK_WINDOW(window), record.closable ? TRUE : FALSE);
  paint_window_background(window, record.background);
  set_window_icons(GTK_WINDOW(window));

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context->get(),
                                            "user-content-manager", content.get(), "settings", settings.get(),
                                            "website-policies", policies.get(), nullptr));
  const GdkRGBA background = to_gdk(record.background);
  webkit_web_view_set_background_color(view, &background);
  gtk_widget_set_size_request(GTK_WIDGET(view), limits.min_width, limits.min_height);
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), layout);

  if (record.centered) g_signal_connect(window, "map-event", G_CALLBACK(on_first_map), &shell);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &shell);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &shell);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &shell);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(open_file_input_picker), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);

  shell.web_context = std::move(*web_context);
  shell.content_manager = std::move(content);
  shell.settings = std::move(settings);
  shell.policies = std::move(policies);
  shell.record = &record;
  shell.window_widget = window;
  shell.layout = layout;
  shell.view = view;
  {
    std::lock_guard lock(shell.windows_mutex);
    shell.main_window = std::make_shared<GtkShellWindow>(std::string(record.label), GTK_WINDOW(window));
  }
  const std::string entry = std::string(OWN_ORIGIN) + "/" + std::string(record.page);
  webkit_web_view_load_uri(view, entry.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return {};
}

}  // namespace valmorin
