// The compiled-in configuration of the desktop program: the one window, its profile and what the
// page may ask of the host. Platform-free; the platform file reads it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "assets.hpp"

namespace vorenta::host {

/// Stack of the thread that builds the configuration.
inline constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;

struct WindowSettings {
  std::string startPage = "index.html";
  std::string title;
  int width = 880;
  int height = 760;
  int minWidth = 360;
  int minHeight = 520;
  bool centred = true;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool zoomByKeyboardAndWheel = false;
  /// How long a closing window waits for the page's unload handlers (the store writing a change
  /// it has not stored yet) before it goes anyway.
  std::chrono::milliseconds closeGrace{2000};
};

/// What pages of `origin` may ask of the host; pages anywhere else get nothing.
struct CapabilitySet {
  std::string origin;
  std::vector<std::string> commands;
  /// Where a sign-in in the browser may start: the sync server's origin.
  std::string signInOrigin;

  bool allows(std::string_view command) const;
};

/// The folders of the persistent web profile.
struct ProfileFolders {
  std::string data;
  std::string cache;
};

/// What the build decides.
struct BuildSettings {
  /// Development builds load the interface from this address instead of the asset table.
  std::optional<std::string> developmentServer;
  /// The sync server the interface talks to.
  std::string serverAddress;
};

struct HostConfig {
  std::string productName;
  std::string identifier;
  WindowSettings window;
  std::optional<std::string> developmentServer;
  /// Sent with every answer of the asset table.
  std::string contentSecurityPolicy;
  CapabilitySet capabilities;
  AssetTable assets;

  /// The origin the window's page lives on: the private origin, or the development server's.
  std::string pageOrigin() const;
  /// The address the window opens.
  std::string startAddress() const;
  /// The profile's folders under the user's data and cache folders. A development build keeps a
  /// profile of its own, so experiments never touch the user's data.
  ProfileFolders profileFolders(std::string_view dataHome, std::string_view cacheHome) const;
};

/// Builds the configuration. Fails with a message when the asset table cannot serve the start
/// page (a broken build).
std::optional<HostConfig> buildHostConfig(const AssetTable& assets, BuildSettings build,
                                          std::string& error);

}  // namespace vorenta::host
