// Desktop notifications through libnotify (the freedesktop notification service).
#pragma once

#include <string>

#include "bridge.hpp"

namespace vorenta::host::gtk {

/// Shows notifications attributed to the application. One per process: libnotify keeps global
/// state, set up by the constructor and torn down by the destructor.
class DesktopNotifier {
 public:
  DesktopNotifier(const std::string& productName, std::string applicationId);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  /// Shows the notification without waiting for the desktop; a failure is swallowed.
  void show(const NotificationRequest& request) const;

 private:
  std::string applicationId_;
};

}  // namespace vorenta::host::gtk
