#include "gateway_stand_in.hpp"

namespace vorenta::server::testing {

GatewayStandIn::GatewayStandIn()
    : transport_(TransportSettings{},
                 {[](const HttpRequest&) { return std::optional<HttpAnswer>(); },
                  [this](const HttpRequest& request) { return receive(request); },
                  [](int status, const HttpRequest*) {
                    return HttpAnswer{status, {}, {}};
                  }}) {
  port_ = transport_.bind("127.0.0.1", 0);
  serving_ = std::thread([this] { transport_.serve(); });
}

GatewayStandIn::~GatewayStandIn() {
  transport_.stop();
  serving_.join();
}

std::string GatewayStandIn::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/send";
}

std::vector<nlohmann::json> GatewayStandIn::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::string GatewayStandIn::authorization() {
  std::lock_guard lock(mutex_);
  return authorization_;
}

std::string GatewayStandIn::lastCode() {
  std::lock_guard lock(mutex_);
  if (received_.empty()) return {};
  const std::string text = received_.back().value("text", "");
  const auto digits = text.find_first_of("0123456789");
  return digits == std::string::npos ? std::string() : text.substr(digits, 6);
}

void GatewayStandIn::setFailing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

HttpAnswer GatewayStandIn::receive(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  if (request.path() == "/send") {
    received_.push_back(nlohmann::json::parse(request.body, nullptr, false));
    authorization_ = std::string(request.header("Authorization").value_or(""));
  }
  HttpAnswer answer;
  answer.status = failing_ ? 500 : 200;
  return answer;
}

}  // namespace vorenta::server::testing
