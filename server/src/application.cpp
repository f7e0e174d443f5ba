#include "application.hpp"

#include <algorithm>
#include <thread>

namespace vorenta::server {

namespace {

int readerCount() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores * 2, 2, 16);
}

}  // namespace

Application::Application(Config config, const Clock& clock)
    : config_(std::move(config)),
      storage_(openSqliteStorage(config_.databasePath, readerCount())),
      hasher_(config_.passwordCost),
      sms_(config_.smsGateway.empty()
               ? nullptr
               : makeSmsGateway(config_.smsGateway, config_.smsGatewayToken)),
      accounts_(*storage_, hasher_, clock, config_.limits, sms_.get()),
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
