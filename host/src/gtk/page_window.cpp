#include "page_window.hpp"

#include "gobject.hpp"
#include "navigation_policy.hpp"

namespace vorenta::host::gtk {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 700;

void onTitleChanged(WebKitWebView* view, GParamSpec* /*property*/, gpointer data) {
  const auto& shell = *static_cast<Shell*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (shell.pageWindow != nullptr && title != nullptr && *title != '\0') {
    gtk_window_set_title(GTK_WINDOW(shell.pageWindow), title);
  }
}

void onPageWindowDestroyed(GtkWidget* /*window*/, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.pageWindow = nullptr;
  shell.pageView = nullptr;
}

}  // namespace

void showPage(Shell& shell, const char* uri) {
  if (shell.pageWindow == nullptr) {
    // The app's web context, so the page comes from the same asset table, but neither the
    // bridge nor the app's scripts: a fresh content manager.
    const GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
    shell.pageView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                  webkit_web_view_get_context(shell.view),
                                                  "user-content-manager", content.get(), nullptr));
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(shell.pageView), FALSE);
    applyPageNavigationPolicy(shell, shell.pageView);
    g_signal_connect(shell.pageView, "notify::title", G_CALLBACK(onTitleChanged), &shell);

    shell.pageWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(shell.pageWindow);
    gtk_window_set_title(window, shell.config.window.title.c_str());
    gtk_window_set_icon_name(window, shell.config.identifier.c_str());
    if (GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(shell.window))) {
      gtk_window_set_icon(window, icon);
    }
    gtk_window_set_default_size(window, kWidth, kHeight);
    gtk_window_set_transient_for(window, GTK_WINDOW(shell.window));
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.pageView));
    g_signal_connect(window, "destroy", G_CALLBACK(onPageWindowDestroyed), &shell);
    gtk_widget_show_all(shell.pageWindow);
  }
  webkit_web_view_load_uri(shell.pageView, uri);
  gtk_window_present(GTK_WINDOW(shell.pageWindow));
}

void returnToApp(Shell& shell) {
  // Later, from the main loop: the page's own view is still deciding on the link that asked.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto& target = *static_cast<Shell*>(data);
        if (target.pageWindow != nullptr) gtk_widget_destroy(target.pageWindow);
        if (target.window != nullptr) gtk_window_present(GTK_WINDOW(target.window));
        return G_SOURCE_REMOVE;
      },
      &shell);
}

}  // namespace vorenta::host::gtk
