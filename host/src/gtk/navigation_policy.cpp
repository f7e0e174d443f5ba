#include "navigation_policy.hpp"

#include "gobject.hpp"
#include "navigation.hpp"

namespace vorenta::host::gtk {
namespace {

const char* requestUri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

Initiator initiatorOf(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) ? Initiator::UserGesture
                                                          : Initiator::Script;
}

gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  const auto& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = requestUri(navigation);
  if (uri == nullptr) return FALSE;
  const LinkAction action = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                ? newWindowAction(uri, initiatorOf(navigation))
                                : navigationAction(uri, shell.config.pageOrigin());
  if (action == LinkAction::StayInWindow) return FALSE;
  if (action == LinkAction::OpenInBrowser) openOutside(shell, uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// `window.open`: there is only one window, so the address goes to the browser and no view is
// created.
GtkWidget* onCreateWebView(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  const auto& shell = *static_cast<Shell*>(data);
  if (const char* uri = requestUri(action);
      uri != nullptr && newWindowAction(uri, initiatorOf(action)) == LinkAction::OpenInBrowser) {
    openOutside(shell, uri);
  }
  return nullptr;
}

}  // namespace

void openOutside(const Shell& shell, const char* uri) {
  GErrorRef error;
  // Failing to find a browser is not worth stopping the program for.
  gtk_show_uri_on_window(GTK_WINDOW(shell.window), uri, GDK_CURRENT_TIME, out(error));
}

void applyNavigationPolicy(Shell& shell) {
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(onDecidePolicy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(onCreateWebView), &shell);
}

}  // namespace vorenta::host::gtk
