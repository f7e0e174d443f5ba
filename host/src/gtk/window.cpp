#include "window.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

#include "app_identity.hpp"
#include "bridge_host.hpp"
#include "download_folder.hpp"
#include "gobject.hpp"
#include "navigation_policy.hpp"
#include "scheme.hpp"

namespace vorenta::host::gtk {
namespace {

std::optional<std::string> ensureWritableFolder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return "cannot create the profile folder " + path + ": " + g_strerror(errno);
  }
  // Root passes every permission check, so try a real write instead of asking access().
  const std::string probe = path + "/.vorenta-write-check";
  GErrorRef error;
  if (!g_file_set_contents(probe.c_str(), "", 0, out(error))) {
    return "cannot write to the profile folder " + path + ": " + error->message;
  }
  g_unlink(probe.c_str());
  return std::nullopt;
}

// --- loading ------------------------------------------------------------------------------------

void onLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Shell*>(data)->startPageLoaded = true;
}

gboolean onLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* uri, GError* error,
                      gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // Only the start page failing to load means the program cannot start.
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

// --- closing ------------------------------------------------------------------------------------

gboolean closeAfterGrace(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.closeTimer = 0;
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);
  return G_SOURCE_REMOVE;
}

// Closing the window lets the page finish first: try_close runs its unload handlers and then
// emits "close", which destroys the window. A page that no longer answers is not waited for long.
gboolean onDeleteEvent(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  webkit_web_view_try_close(shell.view);
  if (shell.closeTimer == 0) {
    const auto grace = static_cast<guint>(shell.config.window.closeGrace.count());
    shell.closeTimer = g_timeout_add(grace, closeAfterGrace, &shell);
  }
  return TRUE;
}

void onDestroy(GtkWidget* /*window*/, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.window = nullptr;
  if (shell.closeTimer != 0) g_source_remove(shell.closeTimer);
  shell.closeTimer = 0;
  if (gtk_main_level() > 0) gtk_main_quit();
}

void onViewClose(WebKitWebView* /*view*/, gpointer data) {
  // The page (or a WebDriver session ending) asking to close the view closes the window.
  const auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);
}

// --- zoom ---------------------------------------------------------------------------------------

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
  const ApplicationInfoRef info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), shell.config.productName.c_str());
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), data);
}

// --- the window ---------------------------------------------------------------------------------

// The interface's own icon when the table carries one; otherwise the installed icon of the
// identifier (set by name) stays.
void setIconFromTable(GtkWindow* window, const AssetTable& assets) {
  const auto png = assets.read("/icons/icon-192.png");
  if (!png) return;
  const GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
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

GRef<WebKitWebContext> createContext(Shell& shell, bool automation) {
  const ProfileFolders folders =
      shell.config.profileFolders(g_get_user_data_dir(), g_get_user_cache_dir());
  const GRef<WebKitWebsiteDataManager> dataManager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", folders.data.c_str(),
                   "base-cache-directory", folders.cache.c_str(), nullptr)));
  GRef<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(dataManager.get()));
  if (!context) return context;
  // One page for the life of the window, served from memory: the browser's page and memory
  // caches would only hold copies of what the table answers in a millisecond.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerAppScheme(context.get(), shell.config);
  saveDownloadsToDownloadFolder(context.get());
  if (automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(onAutomationStarted), &shell);
  }
  return context;
}

// Reminders are a page timer every 20 s and must fire while the window is minimised or covered:
// WebKit would stretch a hidden page's timers.
void keepTimersOfHiddenPage(WebKitSettings* settings) {
  constexpr std::string_view kThrottles[] = {"HiddenPageDOMTimerThrottling",
                                             "HiddenPageDOMTimerThrottlingAutoIncreases",
                                             "PageVisibilityBasedProcessSuppression"};
  const FeatureListRef features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (std::find(std::begin(kThrottles), std::end(kThrottles), name) != std::end(kThrottles)) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
}

void configureView(Shell& shell) {
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  keepTimersOfHiddenPage(settings);
  // New windows (which only ever reach the default browser) need the user's click.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings,
                                              shell.config.developmentServer ? TRUE : FALSE);
  // "Vorenta/<version>" after the engine's own: the sync server names this program, not a
  // browser, in the messenger bot's question about a sign-in.
  webkit_settings_set_user_agent_with_application_details(
      settings, std::string(kProductName).c_str(), std::string(kVersion).c_str());

  applyNavigationPolicy(shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(onLoadChanged), &shell);
  g_signal_connect(shell.view, "load-failed", G_CALLBACK(onLoadFailed), &shell);
  g_signal_connect(shell.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                   &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(onViewClose), &shell);
  if (!shell.config.window.zoomByKeyboardAndWheel) {
    g_signal_connect(shell.view, "scroll-event", G_CALLBACK(onScroll), &shell);
    g_signal_connect(shell.view, "notify::zoom-level", G_CALLBACK(onZoomChanged), &shell);
  }
}

void createWindow(Shell& shell) {
  const WindowSettings& settings = shell.config.window;
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_icon_name(window, shell.config.identifier.c_str());
  setIconFromTable(window, shell.config.assets);
  gtk_window_set_default_size(window, settings.width, settings.height);
  gtk_window_set_resizable(window, settings.resizable ? TRUE : FALSE);
  GdkGeometry limits{};
  limits.min_width = settings.minWidth;
  limits.min_height = settings.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (settings.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), &shell);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), &shell);
}

}  // namespace

std::optional<std::string> openWindow(Shell& shell) {
  const ProfileFolders folders =
      shell.config.profileFolders(g_get_user_data_dir(), g_get_user_cache_dir());
  for (const std::string& folder : {folders.data, folders.cache}) {
    if (auto error = ensureWritableFolder(folder)) return error;
  }
  const bool automation = automationRequested();
  const GRef<WebKitWebContext> context = createContext(shell, automation);
  if (!context) return std::string("cannot create the web engine");

  const GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (auto error = installBridge(content.get(), shell)) return error;

  // Floating: the window takes the view's one reference when it adds it.
  shell.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  configureView(shell);
  createWindow(shell);

  shell.startAddress = shell.config.startAddress();
  webkit_web_view_load_uri(shell.view, shell.startAddress.c_str());
  if (shell.config.window.visible) gtk_widget_show_all(shell.window);
  if (shell.config.window.focused) gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  return std::nullopt;
}

}  // namespace vorenta::host::gtk
