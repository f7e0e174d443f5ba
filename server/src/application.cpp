#include "application.hpp"

#include "services/server_secret.hpp"
#include "storage/open_storage.hpp"

namespace vorenta::server {

Application::Application(Config config, const Clock& clock, Random& random)
    : config_(std::move(config)),
      storage_(openStorage(config_)),
      hasher_(config_.passwordCost),
      sms_(config_.smsGateway.empty()
               ? nullptr
               : makeSmsGateway(config_.smsGateway, config_.smsGatewayToken)),
      accounts_(*storage_, hasher_, clock, random, config_.limits, sms_.get(),
                config_.serverSecretFile.empty()
                    ? random.bytes(32)
                    : loadOrCreateServerSecret(config_.serverSecretFile, random)),
      mail_(config_.mailGateway.empty()
                ? nullptr
                : makeMailGateway(config_.mailGateway, config_.mailGatewayToken)),
      emailProof_(*storage_, hasher_, clock, random, config_.limits, accounts_, mail_.get(),
                  config_.mailTestMode),
      sync_(*storage_, clock, config_.limits),
      social_(config_, accounts_, *storage_, clock, random),
      bot_(config_, accounts_, *storage_, clock, random),
      stepUps_(accounts_, bot_, social_, *storage_),
      http_(config_, accounts_, emailProof_, sync_, ProviderServices{social_, bot_, stepUps_},
            *storage_) {}

int Application::bind() {
  return http_.bind(config_.listenHost, config_.listenPort);
}

bool Application::serve() {
  if (bot_.enabled()) botUpdates_ = std::thread([this] { bot_.run(stopping_.get_token()); });
  const bool served = http_.serve();
  stopping_.request_stop();
  if (botUpdates_.joinable()) botUpdates_.join();
  return served;
}

void Application::stop() {
  stopping_.request_stop();
  http_.stop();
}

}  // namespace vorenta::server
