#include "cli/startup_report.hpp"

namespace vorenta::server {

bool runsInTestMode(const Config& config) {
  return config.smsGateway.empty();
}

StartupReport describeStartup(const Config& config) {
  StartupReport report;
  auto& actions = report.actions;
  auto& warnings = report.warnings;
  if (runsInTestMode(config)) {
    actions.emplace_back(
        "run in TEST MODE: no SMS gateway, phone codes are returned to the client as testCode");
  }
  if (config.mailTestMode) {
    actions.emplace_back(
        "confirm e-mail addresses and reset passwords in TEST MODE: no mail gateway, e-mailed "
        "codes are returned to the client as testCode");
  } else if (config.mailGateway.empty()) {
    warnings.push_back(describeSetting("mail-gateway") +
                       " is not set: e-mail ownership is not proven (anyone may register any "
                       "address, and a forgotten password cannot be reset)");
  }
  if (config.tlsCert.empty() && !isLoopbackHost(config.listenHost)) {
    warnings.push_back("plain HTTP on a public address; put a TLS proxy in front or set " +
                       describeSetting("tls-cert") + " and " + describeSetting("tls-key"));
  }

  std::string origins(kDesktopOrigin);
  for (const auto& origin : config.allowedOrigins) origins += ", " + origin;
  actions.push_back("accept browser requests from " + origins);
  if (config.publicUrl.empty()) {
    warnings.push_back(describeSetting("public-url") +
                       " is not set; set it to the address clients use");
  } else {
    actions.push_back("be reached by clients at " + config.publicUrl);
  }
  if (config.trustForwardedFor) {
    const int proxies = config.trustedProxies;
    actions.push_back("take client addresses from X-Forwarded-For, " +
                      (proxies == 1 ? std::string("the entry the proxy in front appends")
                                    : "the entry " + std::to_string(proxies) +
                                          " from the right, behind as many proxies") +
                      " (only a proxy may reach it)");
  }
  if (config.passwordCost.memoryBytes < (std::size_t{19} << 20) || config.passwordCost.passes < 2) {
    warnings.emplace_back(
        "password hashing is below OWASP's minimum (19 MiB, 2 passes); use this only for tests");
  }

  const std::string publicBase = config.publicBase();
  constexpr const char* kNames[] = {"VK", "Yandex", "Google"};
  for (const SocialProvider which : kSocialProviders) {
    if (!config.provider(which).enabled()) continue;
    actions.push_back(std::string("sign people in through ") + kNames[static_cast<int>(which)] +
                      ", which must send them back to " + publicBase + "/api/auth/oauth/" +
                      std::string(providerName(which)) + "/callback");
  }
  if (config.telegram.enabled()) {
    actions.push_back("sign people in through the messenger bot @" + config.telegram.botName +
                      (config.telegram.updates == BotUpdates::Webhook
                           ? ", hearing of it by webhook under " + publicBase + "/api/telegram/"
                           : ", asking the Bot API for its messages (one server process only)"));
  }
  if (config.benchRoutes) warnings.emplace_back("benchmark routes are on");
  return report;
}

}  // namespace vorenta::server
