// The GTK 3 + WebKitGTK backend: the window, the web view with its persistent profile, the private
// origin's request handler, the notification bridge's message handler and libnotify. The only
// file that includes a toolkit header.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "app_identity.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "navigation.hpp"
#include "platform.hpp"

namespace vorenta::host::platform {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorRef = std::unique_ptr<GError, ErrorDeleter>;

struct Shell {
  const HostConfig& config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string startAddress;
  bool startPageLoaded = false;
  std::optional<std::string> failure;
};

// Stops the event loop with an error; the first error is the one reported.
void fail(Shell& shell, std::string message) {
  if (!shell.failure) shell.failure = std::move(message);
  if (gtk_main_level() > 0) gtk_main_quit();
}

std::optional<std::string> ensureWritableFolder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return "cannot create the profile folder " + path + ": " + g_strerror(errno);
  }
  // Root passes every permission check, so try a real write instead of asking access().
  const std::string probe = path + "/.vorenta-write-check";
  GError* raw = nullptr;
  if (!g_file_set_contents(probe.c_str(), "", 0, &raw)) {
    ErrorRef error(raw);
    return "cannot write to the profile folder " + path + ": " + error->message;
  }
  g_unlink(probe.c_str());
  return std::nullopt;
}

// --- the private origin -------------------------------------------------------------------------

void answerAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& shell = *static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view address = uri != nullptr ? uri : "";
  if (!isOnOrigin(address, shell.config.pageOrigin())) {
    ErrorRef error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto answer = serveAsset(shell.config.assets, address, shell.config.pageOrigin());
  if (answer.status != 200) {
    ErrorRef error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset table broken"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const auto length = static_cast<gint64>(answer.body.size());
  // The bytes move into GLib's hands and are freed with the stream.
  auto* body = new std::string(std::move(answer.body));
  GBytes* raw = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      body);
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(raw));
  g_bytes_unref(raw);
  // finish_with_response, not finish: only a response carries the headers, and a streaming
  // WebAssembly compile needs the real Content-Type.
  GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.contentType.c_str());
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// --- notifications ------------------------------------------------------------------------------

struct PendingNotification {
  std::string title;
  std::string body;
  std::string applicationId;
};

// libnotify's connection to the bus is created lazily and without a lock of its own.
std::mutex notificationLock;

// libnotify talks to the desktop synchronously; off the main thread a slow or missing
// notification daemon never freezes the window.
void showNotificationOnWorker(GTask* /*task*/, gpointer /*source*/, gpointer data,
                              GCancellable* /*cancellable*/) {
  const auto& pending = *static_cast<PendingNotification*>(data);
  const std::lock_guard lock(notificationLock);
  GRef<NotifyNotification> notification(notify_notification_new(
      pending.title.c_str(), pending.body.empty() ? nullptr : pending.body.c_str(),
      pending.applicationId.c_str()));
  notify_notification_set_hint(notification.get(), "desktop-entry",
                               g_variant_new_string(pending.applicationId.c_str()));
  // A failure is not the page's business: the bridge reports nothing back.
  notify_notification_show(notification.get(), nullptr);
}

void showNotification(const Shell& shell, const BridgeCommand& command) {
  auto* pending = new PendingNotification{command.title, command.body, shell.config.identifier};
  GRef<GTask> task(g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), pending,
                       [](gpointer data) { delete static_cast<PendingNotification*>(data); });
  g_task_run_in_thread(task.get(), showNotificationOnWorker);
}

gboolean onBridgeMessage(WebKitUserContentManager* /*manager*/, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* pageUri = webkit_web_view_get_uri(shell.view);
  if (pageUri == nullptr || !isOnOrigin(pageUri, shell.config.capabilities.origin)) {
    webkit_script_message_reply_return_error_message(reply, "not available on this page");
    return TRUE;
  }
  GText json(jsc_value_to_json(value, 0));
  const auto command = json ? parseBridgeMessage(json.get()) : std::nullopt;
  if (!command || !shell.config.capabilities.allows(commandName(command->kind))) {
    webkit_script_message_reply_return_error_message(reply, "unknown command");
    return TRUE;
  }
  std::string answer;
  switch (command->kind) {
    case BridgeCommandKind::Notify:
      showNotification(shell, *command);
      break;
    case BridgeCommandKind::RequestPermission:
    case BridgeCommandKind::PermissionState:
      answer = kPermissionAnswer;
      break;
  }
  GRef<JSCValue> result(answer.empty()
                            ? jsc_value_new_undefined(jsc_value_get_context(value))
                            : jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

// --- links and navigation -----------------------------------------------------------------------

void openOutside(Shell& shell, const char* uri) {
  GError* raw = nullptr;
  // Failing to find a browser is not worth stopping the program for.
  if (!gtk_show_uri_on_window(GTK_WINDOW(shell.window), uri, GDK_CURRENT_TIME, &raw)) {
    ErrorRef error(raw);
  }
}

const char* requestUri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  const char* uri = requestUri(webkit_navigation_policy_decision_get_navigation_action(navigation));
  if (uri == nullptr) return FALSE;
  const LinkAction action = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                ? newWindowAction(uri)
                                : navigationAction(uri, kAppScheme);
  if (action == LinkAction::StayInWindow) return FALSE;
  if (action == LinkAction::OpenInBrowser) openOutside(shell, uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// `window.open`: there is only one window, so the address goes to the browser and no view is
// created.
GtkWidget* onCreateWebView(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (const char* uri = requestUri(action);
      uri != nullptr && newWindowAction(uri) == LinkAction::OpenInBrowser) {
    openOutside(shell, uri);
  }
  return nullptr;
}

void onLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Shell*>(data)->startPageLoaded = true;
}

gboolean onLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* uri, GError* error,
                      gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // Later pages (a sign-in provider offline) fail inside the window like in any browser; only
  // the start page failing to load means the program cannot start.
  if (shell.startPageLoaded || uri == nullptr || shell.startAddress != uri) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  fail(shell, std::string("cannot load ") + uri + ": " + error->message);
  return FALSE;
}

void onWebProcessTerminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  // A termination asked for by the program itself is not a failure.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  fail(*static_cast<Shell*>(data), reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                       ? "the web engine exceeded its memory limit"
                                       : "the web engine stopped unexpectedly");
}

// --- zoom ---------------------------------------------------------------------------------------

// How long a closing window waits for the page's unload handlers before it goes anyway.
constexpr guint kCloseGraceMs = 2000;

gboolean destroyIfStillOpen(gpointer data) {
  auto* window = static_cast<GtkWidget**>(data);
  if (*window != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(*window), reinterpret_cast<gpointer*>(window));
    gtk_widget_destroy(*window);
  }
  delete window;
  return G_SOURCE_REMOVE;
}

// Closing the window lets the page finish first: try_close runs its unload handlers (the store
// writes a change it has not stored yet) and then emits "close", which destroys the window. A
// page that no longer answers is not waited for long.
gboolean onDeleteEvent(GtkWidget* window, GdkEvent* /*event*/, gpointer view) {
  webkit_web_view_try_close(WEBKIT_WEB_VIEW(view));
  auto* weakWindow = new GtkWidget*(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(weakWindow));
  g_timeout_add(kCloseGraceMs, destroyIfStillOpen, weakWindow);
  return TRUE;
}

gboolean onScroll(GtkWidget* /*widget*/, GdkEventScroll* event, gpointer /*data*/) {
  // Control + wheel would zoom; the page keeps its scale.
  return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
}

void onZoomChanged(WebKitWebView* view, GParamSpec* /*property*/, gpointer /*data*/) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// --- automation ---------------------------------------------------------------------------------

// WebKitWebDriver drives the real window: it starts the program with WEBKIT_INSPECTOR_SERVER set,
// and its session takes over the main view instead of opening a window of its own.
bool automationRequested() {
  return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

WebKitWebView* onAutomationCreateView(WebKitAutomationSession* /*session*/, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void onAutomationStarted(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                         gpointer data) {
  const auto& shell = *static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.config.productName.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), data);
}

// --- the window ---------------------------------------------------------------------------------

// The interface's own icon when the table carries one; otherwise the installed icon of the
// identifier (set by name) stays.
void setIconFromTable(GtkWindow* window, const AssetTable& assets) {
  const auto png = assets.read("/icons/icon-192.png");
  if (!png) return;
  GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr);
  // Closed in every case: a loader finalised while open complains on the console.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (written && closed) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
      gtk_window_set_icon(window, pixbuf);
    }
  }
}

std::optional<std::string> openWindow(Shell& shell) {
  const HostConfig& config = shell.config;
  const WindowSettings& settings = config.windows.front();

  // A development build keeps its profile apart, so experiments never touch the user's data.
  const std::string profileName = config.developmentServer ? "vorenta-dev" : "vorenta";
  const std::string dataFolder = std::string(g_get_user_data_dir()) + "/" + profileName;
  const std::string cacheFolder = std::string(g_get_user_cache_dir()) + "/" + profileName;
  for (const std::string& folder : {dataFolder, cacheFolder}) {
    if (auto error = ensureWritableFolder(folder)) return error;
  }

  GRef<WebKitWebsiteDataManager> dataManager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataFolder.c_str(),
                   "base-cache-directory", cacheFolder.c_str(), nullptr)));
  GRef<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(dataManager.get()));
  if (!context) return std::string("cannot create the web engine");
  // One page for the life of the window, served from memory: the browser's page and memory
  // caches would only hold copies of what the table answers in a millisecond.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // Secure: local storage and module scripts need a secure context. CORS-enabled: the page's
  // fetch to the sync server carries this origin. Never "local": module scripts then never run.
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), answerAssetRequest, &shell,
                                         nullptr);

  const bool automation = automationRequested();
  if (automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(onAutomationStarted), &shell);
  }

  GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string script = bridgeScript(config.pageOrigin());
  WebKitUserScript* userScript =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), userScript);
  webkit_user_script_unref(userScript);
  const std::string handler(kBridgeHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content.get(), handler.c_str(), nullptr)) {
    return std::string("cannot register the notification bridge");
  }
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(onBridgeMessage), &shell);

  shell.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  WebKitSettings* viewSettings = webkit_web_view_get_settings(shell.view);
  // The messenger sign-in opens its address after a server round trip, when the click's user
  // gesture has expired; such windows still only ever reach the default browser.
  webkit_settings_set_javascript_can_open_windows_automatically(viewSettings, TRUE);
  webkit_settings_set_enable_developer_extras(viewSettings,
                                              config.developmentServer ? TRUE : FALSE);

  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(onDecidePolicy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(onCreateWebView), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(onLoadChanged), &shell);
  g_signal_connect(shell.view, "load-failed", G_CALLBACK(onLoadFailed), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                   &shell);
  if (!settings.zoomByKeyboardAndWheel) {
    g_signal_connect(shell.view, "scroll-event", G_CALLBACK(onScroll), &shell);
    g_signal_connect(shell.view, "notify::zoom-level", G_CALLBACK(onZoomChanged), &shell);
  }

  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), settings.title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(shell.window), config.identifier.c_str());
  setIconFromTable(GTK_WINDOW(shell.window), config.assets);
  gtk_window_set_default_size(GTK_WINDOW(shell.window), settings.width, settings.height);
  gtk_window_set_resizable(GTK_WINDOW(shell.window), settings.resizable ? TRUE : FALSE);
  GdkGeometry limits{};
  limits.min_width = settings.minWidth;
  limits.min_height = settings.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(shell.window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (settings.centred) gtk_window_set_position(GTK_WINDOW(shell.window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(onDeleteEvent), shell.view);
  // The page (or a WebDriver session ending) asking to close the view closes the window.
  g_signal_connect_swapped(shell.view, "close", G_CALLBACK(gtk_widget_destroy), shell.window);

  shell.startAddress = config.startAddress();
  webkit_web_view_load_uri(shell.view, shell.startAddress.c_str());
  if (settings.visible) gtk_widget_show_all(shell.window);
  if (settings.focused) gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  return std::nullopt;
}

}  // namespace

bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
  pthread_t thread{};
  auto entry = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  const bool created = sized && pthread_create(&thread, &attributes, entry,
                                               const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return false;
  return pthread_join(thread, nullptr) == 0;
}

std::optional<std::string> runShell(const HostConfig& config) {
  if (config.windows.empty()) return std::string("no window configured");
  // The program name is the window class, which the desktop entry matches by the identifier.
  g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.productName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  notify_init(config.productName.c_str());

  Shell shell{config, nullptr, nullptr, {}, false, std::nullopt};
  if (auto error = openWindow(shell)) {
    if (shell.window != nullptr) gtk_widget_destroy(shell.window);
    return error;
  }
  gtk_main();
  {
    const std::lock_guard lock(notificationLock);
    notify_uninit();
  }
  return shell.failure;
}

}  // namespace vorenta::host::platform
