// Entry of the desktop program: build the configuration on a thread with a large stack, then run
// the window until it closes. Every start-up failure ends here with exit code 101.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "assets.hpp"
#include "host_config.hpp"
#include "platform.hpp"

namespace {

constexpr int kStartFailure = 101;

vorenta::host::BuildSettings buildSettings() {
  vorenta::host::BuildSettings settings;
#ifdef VORENTA_DEV_SERVER_URL
  settings.developmentServer = VORENTA_DEV_SERVER_URL;
#endif
  settings.serverAddress = VORENTA_SERVER_URL;
  return settings;
}

}  // namespace

int main() {
  using namespace vorenta::host;
  std::optional<HostConfig> config;
  std::string error;
  const bool ran = platform::runOnThreadWithStack(kConfigThreadStackBytes, [&] {
    try {
      config = buildHostConfig(embeddedAssets(), buildSettings(), error);
    } catch (const std::exception& exception) {
      error = exception.what();
    }
  });
  if (!ran) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return kStartFailure;
  }
  if (!config) {
    std::fprintf(stderr, "failed to create the generated configuration: %s\n", error.c_str());
    return kStartFailure;
  }
  if (const auto failure = platform::runShell(*config)) {
    std::fprintf(stderr, "ошибка запуска Ворента: %s\n", failure->c_str());
    return kStartFailure;
  }
  return 0;
}
