// The compiled-in configuration of the desktop program: the one window and what the page may ask
// of the host. Platform-free; the platform file reads it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "assets.hpp"

namespace vorenta::host {

/// Stack of the thread that builds the configuration.
inline constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;

struct WindowSettings {
  std::string label = "main";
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
  bool privateBrowsing = false;
};

/// What pages of `origin` may ask of the host; pages anywhere else get nothing.
struct CapabilitySet {
  std::string origin;
  std::vector<std::string> commands;

  bool allows(std::string_view command) const;
};

struct HostConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  /// Development builds load the interface from this address instead of the asset table.
  std::optional<std::string> developmentServer;
  /// Empty: pages are served without a content security policy.
  std::string contentSecurityPolicy;
  std::vector<std::string> plugins;
  CapabilitySet capabilities;
  AssetTable assets;

  /// The origin the window's page lives on: the private origin, or the development server's.
  std::string pageOrigin() const;
  /// The address the window opens.
  std::string startAddress() const;
};

/// Builds the configuration. Fails with a message when the asset table cannot serve the start
/// page (a broken build).
std::optional<HostConfig> buildHostConfig(const AssetTable& assets,
                                          std::optional<std::string> developmentServer,
                                          std::string& error);

}  // namespace vorenta::host
