#include "host_config.hpp"

#include <algorithm>

#include "app_identity.hpp"
#include "bridge.hpp"

namespace vorenta::host {

bool CapabilitySet::allows(std::string_view command) const {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

std::string HostConfig::pageOrigin() const {
  return developmentServer ? *developmentServer : std::string(kAppOrigin);
}

std::string HostConfig::startAddress() const {
  return pageOrigin() + "/" + windows.front().startPage;
}

std::optional<HostConfig> buildHostConfig(const AssetTable& assets,
                                          std::optional<std::string> developmentServer,
                                          std::string& error) {
  if (!developmentServer) {
    if (!assets.isSorted()) {
      error = "the asset table is not sorted by key";
      return std::nullopt;
    }
    if (!assets.read("/index.html")) {
      error = "the asset table has no readable /index.html";
      return std::nullopt;
    }
  }
  HostConfig config;
  config.productName = kProductName;
  config.version = kVersion;
  config.identifier = kApplicationId;
  WindowSettings window;
  window.title = "Ворента — трекер привычек";
  config.windows.push_back(std::move(window));
  config.developmentServer = std::move(developmentServer);
  config.plugins = {std::string(kNotificationPlugin)};
  config.capabilities.origin = config.pageOrigin();
  config.capabilities.commands = bridgeCommandNames();
  config.assets = assets;
  return config;
}

}  // namespace vorenta::host
