// The state the GTK backend shares between its parts for the life of the window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "gobject.hpp"
#include "host_config.hpp"
#include "notifications.hpp"
#include "sign_in_listener.hpp"

namespace vorenta::host::gtk {

struct Shell {
  explicit Shell(const HostConfig& hostConfig) : config(hostConfig) {}

  const HostConfig& config;
  DesktopNotifier notifier{config.productName, config.identifier};
  GtkWidget* window = nullptr;  ///< owned by GTK; null once destroyed
  WebKitWebView* view = nullptr;
  /// The window of plain pages (the legal texts) and its view, while open.
  GtkWidget* pageWindow = nullptr;
  WebKitWebView* pageView = nullptr;
  std::string startAddress;
  bool startPageLoaded = false;
  guint closeTimer = 0;
  /// The loopback listener of a social sign-in in the browser, while one is open.
  std::unique_ptr<SignInListener> signIn;
  std::optional<std::string> failure;
  /// The desktop's own dark preference, read before the page first chose the colours.
  std::optional<bool> desktopPrefersDark;
  /// This process's claim on the profile (see single_instance.hpp); null without a session bus.
  GRef<GApplication> instance;
};

/// Stops the event loop with an error; the first error is the one reported.
void fail(Shell& shell, std::string message);

}  // namespace vorenta::host::gtk
