// The yardstick for the desktop program's start-up: a bare WebKitGTK window of the same size on
// the same custom scheme, showing one heading. No bridge, no asset table, no settings.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "vorenta/content_types.hpp"

namespace {

// Served as text/html with no charset, so the meta tag is what makes the Cyrillic heading decode
// as UTF-8.
constexpr char kPage[] = "<!doctype html><meta charset=utf-8><title>bare</title><h1>Ворента</h1>";

// The caller keeps its own reference to bytes. The stream, the response and the request each take
// the references they need, so the local ones are dropped here.
void respond(WebKitURISchemeRequest* request, GBytes* bytes, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// With VORENTA_BARE_PAGE_DIR set, files are read from that folder as they are (no table, no
// decompression), so the same page can be timed without the host around it.
void answer(WebKitURISchemeRequest* request, gpointer /*data*/) {
  const char* folder = g_getenv("VORENTA_BARE_PAGE_DIR");
  if (folder == nullptr) {
    GBytes* page = g_bytes_new_static(kPage, std::strlen(kPage));
    respond(request, page, "text/html");
    g_bytes_unref(page);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A missing path or "/" means index.html. g_build_filename merges the separators at the join, so
  // folder "/srv/ui" with path "/app.js" gives "/srv/ui/app.js".
  gchar* file = g_build_filename(
      folder, path != nullptr && std::strcmp(path, "/") != 0 ? path : "index.html", nullptr);
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file, &contents, &length, nullptr)) {
    g_free(file);
    // The name is replaced along with the contents, so the media type worked out below is that of
    // index.html and not of the file asked for.
    file = g_build_filename(folder, "index.html", nullptr);
    g_file_get_contents(file, &contents, &length, nullptr);
  }
  // The GBytes takes over contents, which is why only file is freed at the end.
  GBytes* bytes = g_bytes_new_take(contents, length);
  const std::string type(vorenta::contentTypeOfFile(file).mediaType);
  respond(request, bytes, type.c_str());
  g_bytes_unref(bytes);
  g_free(file);
}

// Hands the automation session the view already in the window instead of creating another, so a
// driver controls the very page on screen.
WebKitWebView* viewForAutomation(WebKitAutomationSession* /*session*/, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void automationStarted(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                       gpointer view) {
  // The view is passed along as user data, from main through this handler to viewForAutomation.
  g_signal_connect(session, "create-web-view", G_CALLBACK(viewForAutomation), view);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gchar* data = g_build_filename(g_get_user_data_dir(), "vorenta-bare", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), "vorenta-bare", nullptr);
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data,
                   "base-cache-directory", cache, nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "vorenta");
  // The scheme has to be registered on this context before the view loads its address, or the load
  // would find no handler.
  webkit_web_context_register_uri_scheme(context, "vorenta", answer, nullptr, nullptr);
  // Decided before the view is made, because is-controlled-by-automation can only be set at
  // construction.
  const bool automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "is-controlled-by-automation",
                                                     automation ? TRUE : FALSE, nullptr));
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), view);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 880, 760);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Swapped, so the handler receives the window: a page closing itself destroys the window, whose
  // destroy signal then ends gtk_main.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  webkit_web_view_load_uri(view, "vorenta://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  g_free(data);
  g_free(cache);
  return 0;
}
