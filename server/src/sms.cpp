#include "sms.hpp"

#include <httplib.h>

#include <iostream>

#include "vorenta/json.hpp"

namespace vorenta::server {

namespace {

class GatewaySms final : public SmsSender {
 public:
  GatewaySms(const std::string& url, std::string token) : token_(std::move(token)) {
    const auto schemeEnd = url.find("://");
    const auto pathStart = url.find('/', schemeEnd + 3);
    origin_ = url.substr(0, pathStart);
    path_ = pathStart == std::string::npos ? "/" : url.substr(pathStart);
  }

  bool send(std::string_view phone, std::string_view text) override {
    std::string body = "{\"to\":";
    appendJsonString(body, phone);
    body += ",\"text\":";
    appendJsonString(body, text);
    body += "}";
    httplib::Client client(origin_);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    httplib::Headers headers;
    if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
    const auto answer = client.Post(path_, headers, body, "application/json");
    if (!answer) {
      std::cerr << "sms gateway: no answer (" << httplib::to_string(answer.error()) << ")\n";
      return false;
    }
    if (answer->status < 200 || answer->status >= 300) {
      std::cerr << "sms gateway: status " << answer->status << "\n";
      return false;
    }
    return true;
  }

 private:
  std::string origin_;
  std::string path_;
  std::string token_;
};

}  // namespace

std::unique_ptr<SmsSender> makeSmsGateway(const std::string& url, const std::string& token) {
  return std::make_unique<GatewaySms>(url, token);
}

}  // namespace vorenta::server
