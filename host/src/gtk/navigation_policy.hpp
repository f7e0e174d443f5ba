// Where the window's navigations and new-window requests go: the app stays in the window, its
// plain pages open in a window of their own, other addresses go to the user's default browser.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell.hpp"

namespace vorenta::host::gtk {

/// Hands `uri` to the desktop's default handler (the browser for web addresses).
void openOutside(const Shell& shell, const char* uri);
/// Hands `uri` to the user's default browser through GIO (by the desktop portal inside a
/// sandbox, by D-Bus activation when the browser offers it); false when none took it.
bool openInBrowser(const Shell& shell, const std::string& uri);

/// Connects the view's navigation and new-window signals to the policy.
void applyNavigationPolicy(Shell& shell);

/// The same for the view of the window of plain pages (`pageWindowAction`).
void applyPageNavigationPolicy(Shell& shell, WebKitWebView* pageView);

}  // namespace vorenta::host::gtk
