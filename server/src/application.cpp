#include "application.hpp"

#include "open_storage.hpp"

namespace vorenta::server {

Application::Application(Config config, const Clock& clock, Random& random)
    : config_(std::move(config)),
      storage_(openStorage(config_)),
      hasher_(config_.passwordCost),
      sms_(config_.smsGateway.empty()
               ? nullptr
               : makeSmsGateway(config_.smsGateway, config_.smsGatewayToken)),
      accounts_(*storage_, hasher_, clock, random, config_.limits, sms_.get()),
      sync_(*storage_, clock, config_.limits),
      http_(config_, accounts_, sync_) {}

int Application::bind() {
  return http_.bind(config_.listenHost, config_.listenPort);
}

bool Application::serve() {
  return http_.serve();
}

void Application::stop() {
  http_.stop();
}

}  // namespace vorenta::server
