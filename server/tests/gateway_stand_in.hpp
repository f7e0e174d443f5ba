// An operator's gateway (for SMS or mail) on a free loopback port: it keeps every JSON body
// posted to /send with its Authorization header, and answers 200, or 500 while failing.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/http_transport.hpp"

namespace vorenta::server::testing {

class GatewayStandIn {
 public:
  GatewayStandIn();
  ~GatewayStandIn();
  GatewayStandIn(const GatewayStandIn&) = delete;
  GatewayStandIn& operator=(const GatewayStandIn&) = delete;

  /// Where the server posts: http://127.0.0.1:PORT/send.
  std::string url() const;
  std::vector<nlohmann::json> received();
  /// The Authorization header of the last message.
  std::string authorization();
  /// The first six digits in the last message's text: the code it carries.
  std::string lastCode();
  void setFailing(bool failing);

 private:
  HttpAnswer receive(const HttpRequest& request);

  std::mutex mutex_;
  std::vector<nlohmann::json> received_;
  std::string authorization_;
  bool failing_ = false;
  HttpTransport transport_;
  int port_ = 0;
  std::thread serving_;
};

}  // namespace vorenta::server::testing
