#include "host_config.hpp"

#include <algorithm>

#include "app_identity.hpp"
#include "bridge.hpp"
#include "vorenta/content_policy.hpp"

namespace vorenta::host {

bool CapabilitySet::allows(std::string_view command) const {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

std::string HostConfig::pageOrigin() const {
  return developmentServer ? *developmentServer : std::string(kAppOrigin);
}

std::string HostConfig::startAddress() const {
  return pageOrigin() + "/" + window.startPage;
}

ProfileFolders HostConfig::profileFolders(std::string_view dataHome,
                                          std::string_view cacheHome) const {
  const std::string name = developmentServer ? "vorenta-dev" : "vorenta";
  return {std::string(dataHome) + "/" + name, std::string(cacheHome) + "/" + name};
}

std::optional<HostConfig> buildHostConfig(const AssetTable& assets, BuildSettings build,
                                          std::string& error) {
  if (!build.developmentServer) {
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
  config.identifier = kApplicationId;
  config.window.title = "Ворента — трекер привычек";
  config.developmentServer = std::move(build.developmentServer);
  config.contentSecurityPolicy = contentSecurityPolicy(build.serverAddress);
  config.capabilities.origin = config.pageOrigin();
  config.capabilities.commands = bridgeCommandNames();
  config.capabilities.signInOrigin = webOrigin(build.serverAddress);
  config.assets = assets;
  return config;
}

}  // namespace vorenta::host
