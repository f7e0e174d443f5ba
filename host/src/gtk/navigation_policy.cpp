#include "navigation_policy.hpp"

#include "gobject.hpp"
#include "navigation.hpp"
#include "page_window.hpp"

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

// Carries out what the policy said for an address the view does not load itself.
void follow(Shell& shell, LinkAction action, const char* uri) {
  switch (action) {
    case LinkAction::OpenInBrowser:
      openOutside(shell, uri);
      break;
    case LinkAction::ShowPage:
      showPage(shell, uri);
      break;
    case LinkAction::ReturnToApp:
      returnToApp(shell);
      break;
    case LinkAction::StayInWindow:
    case LinkAction::Ignore:
      break;
  }
}

gboolean decide(Shell& shell, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                bool pageWindow) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = requestUri(navigation);
  if (uri == nullptr) return FALSE;
  const std::string origin = shell.config.pageOrigin();
  const LinkAction action = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                ? newWindowAction(uri, initiatorOf(navigation), origin)
                            : pageWindow ? pageWindowAction(uri, origin)
                                         : navigationAction(uri, origin);
  if (action == LinkAction::StayInWindow) return FALSE;
  // Copied: the decision owns the address and may go before the page window is shown.
  const std::string address(uri);
  webkit_policy_decision_ignore(decision);
  follow(shell, action, address.c_str());
  return TRUE;
}

gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  return decide(*static_cast<Shell*>(data), decision, type, false);
}

gboolean onPageDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer data) {
  return decide(*static_cast<Shell*>(data), decision, type, true);
}

// `window.open`: no view is ever created for it; the policy says where the address goes.
GtkWidget* onCreateWebView(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (const char* uri = requestUri(action)) {
    const std::string address(uri);
    follow(shell, newWindowAction(address, initiatorOf(action), shell.config.pageOrigin()),
           address.c_str());
  }
  return nullptr;
}

}  // namespace

void openOutside(const Shell& shell, const char* uri) {
  GErrorRef error;
  // Failing to find a browser is not worth stopping the program for.
  gtk_show_uri_on_window(GTK_WINDOW(shell.window), uri, GDK_CURRENT_TIME, out(error));
}

bool openInBrowser(const Shell& shell, const std::string& uri) {
  GdkDisplay* display = gtk_widget_get_display(shell.window);
  const GRef<GdkAppLaunchContext> context(gdk_display_get_app_launch_context(display));
  GErrorRef error;
  return g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()),
                                           out(error)) != FALSE;
}

void applyNavigationPolicy(Shell& shell) {
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(onDecidePolicy), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(onCreateWebView), &shell);
}

void applyPageNavigationPolicy(Shell& shell, WebKitWebView* pageView) {
  g_signal_connect(pageView, "decide-policy", G_CALLBACK(onPageDecidePolicy), &shell);
  g_signal_connect(pageView, "create", G_CALLBACK(onCreateWebView), &shell);
}

}  // namespace vorenta::host::gtk
